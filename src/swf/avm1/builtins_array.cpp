// Array.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

namespace {

// Case folding for case-insensitive sorts: Latin-1, Latin Extended-A,
// Greek and Cyrillic capitals to their small letters.
uint32_t fold_case(uint32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == (odd_capitals ? 1u : 0u)) ? c + 1 : c;
    }
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// The array a method works on. The methods are generic: on an object that is
// not an Array they read `length` and the elements by name into a scratch
// array, and a method that changes it writes the elements and the length back
// (indices past the new length are deleted). Null when `this` is no object, or
// an Array whose length is negative or too large for the vector (then the
// methods leave it alone).
class Elements {
public:
    // moving: the method moves items, so their creation stamps no longer fit
    // and for-in goes back to index order.
    Elements(Interp& I, const Value& self, bool moving = false) : I_(I), self_(self) {
        if (Array* a = as_array(self)) {
            if (!a->make_dense()) return;
            if (moving) a->born.clear();
            arr_ = a;
        } else if (self.is_object()) {
            double n = I.to_number(I.get_member(self, "length"));
            n = std::isnan(n) || n < 0 ? 0 : std::min(std::trunc(n), static_cast<double>(Array::kDenseLimit));
            loaded_ = static_cast<size_t>(n);
            arr_ = I.new_array();
            for (size_t i = 0; i < loaded_; ++i) arr_->items.push_back(I.get_member(self, std::to_string(i)));
        }
    }
    Array* operator->() const { return arr_; }
    explicit operator bool() const { return arr_ != nullptr; }
    Array* get() const { return arr_; }
    // After a change: the scratch array's contents back into `this`.
    void store() {
        if (!arr_ || !loaded_.has_value()) return;
        const size_t n = arr_->items.size();
        for (size_t i = 0; i < n; ++i) I_.set_member(self_, std::to_string(i), element_value(arr_->items[i]));
        for (size_t i = n; i < *loaded_; ++i)
            if (self_.o) self_.o->remove(std::to_string(i));
        I_.set_member(self_, "length", Value(static_cast<double>(n)));
    }
    // A method that answers its own array answers `this`.
    Value result(const Value& v) const { return v.is_object() && v.o == arr_ ? self_ : v; }

private:
    Interp& I_;
    Value self_;
    Array* arr_ = nullptr;
    std::optional<size_t> loaded_;  // the length read, for a scratch array
};

std::string join(Interp& I, Array* a, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < a->items.size(); ++i) {
        if (i) out += sep;
        out += I.to_string(element_value(a->items[i]));
    }
    return out;
}


}  // namespace

void Builtins::array() {
    Object* ap = make_proto(I.object_proto_);
    // Array(n) with one number makes n holes; its length is n as a 32-bit integer.
    auto make = [](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() == 1 && a[0].is_number()) {
            Array* arr = I.new_array();
            arr->set_length(to_int32(a[0].n));
            return Value(arr);
        }
        return Value(I.new_array(a));
    };
    Function* ac = ctor("Array", ap, make, make);
    ac->put("CASEINSENSITIVE", Value(1), DontEnum | DontDelete | ReadOnly);
    ac->put("DESCENDING", Value(2), DontEnum | DontDelete | ReadOnly);
    ac->put("UNIQUESORT", Value(4), DontEnum | DontDelete | ReadOnly);
    ac->put("RETURNINDEXEDARRAY", Value(8), DontEnum | DontDelete | ReadOnly);
    ac->put("NUMERIC", Value(16), DontEnum | DontDelete | ReadOnly);

    def(ap, "push", [](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self);
        if (!arr) return {};
        for (auto& v : a) arr->items.push_back(v);
        arr.store();
        return Value(static_cast<double>(arr->items.size()));
    });
    def(ap, "pop", [](Interp& I, const Value& self, Args&) -> Value {
        Elements arr(I, self);
        if (!arr || arr->items.empty()) return {};
        Value v = element_value(arr->items.back());
        arr->items.pop_back();
        arr.store();
        return v;
    });
    def(ap, "shift", [](Interp& I, const Value& self, Args&) -> Value {
        Elements arr(I, self, true);
        if (!arr || arr->items.empty()) return {};
        Value v = element_value(arr->items.front());
        arr->items.erase(arr->items.begin());
        arr.store();
        return v;
    });
    def(ap, "unshift", [](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self, true);
        if (!arr) return {};
        // Flash moves each element up from the last, holes as undefined, then
        // sets the new ones from the first: that is the order for-in sees.
        const size_t n = arr->items.size(), count = a.size();
        for (Value& v : arr->items) v = element_value(v);
        arr->items.insert(arr->items.begin(), a.begin(), a.end());
        arr->born.resize(n + count);
        for (size_t j = n + count; j-- > count;) arr->born[j] = ++arr->last_born;
        for (size_t j = 0; j < count; ++j) arr->born[j] = ++arr->last_born;
        arr.store();
        return Value(static_cast<double>(arr->items.size()));
    });
    auto tostr = [](Interp& I, const Value& self, Args&) -> Value {
        Elements arr(I, self);
        return arr ? Value(join(I, arr.get(), ",")) : Value("");
    };
    def(ap, "toString", tostr);
    def(ap, "join", [](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self);
        if (!arr) return {};
        std::string sep = arg(a, 0).is_undefined() ? "," : I.to_string(a[0]);
        return Value(join(I, arr.get(), sep));
    });
    def(ap, "reverse", [](Interp& I, const Value& self, Args&) -> Value {
        if (Elements arr(I, self, true); arr) {
            std::reverse(arr->items.begin(), arr->items.end());
            arr.store();
        }
        return self;
    });
    def(ap, "concat", [](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self);
        Array* out = I.new_array(arr ? arr->items : std::vector<Value>{});
        // Only Arrays among the arguments are spread.
        for (auto& v : a) {
            Array* other = as_array(v);
            if (other && other->make_dense())
                out->items.insert(out->items.end(), other->items.begin(), other->items.end());
            else out->items.push_back(v);
        }
        return Value(out);
    });
    auto clamp_index = [](Interp& I, const Value& v, size_t len, size_t dflt) -> size_t {
        if (v.is_undefined()) return dflt;
        double d = I.to_number(v);
        if (std::isnan(d)) d = 0;
        d = std::trunc(d);
        if (d < 0) d = std::max(0.0, static_cast<double>(len) + d);
        return static_cast<size_t>(std::min(d, static_cast<double>(len)));
    };
    def(ap, "slice", [clamp_index](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self);
        if (!arr) return {};
        size_t len = arr->items.size();
        size_t s = clamp_index(I, arg(a, 0), len, 0), e = clamp_index(I, arg(a, 1), len, len);
        std::vector<Value> out;
        for (size_t i = s; i < e; ++i) out.push_back(element_value(arr->items[i]));
        return Value(I.new_array(std::move(out)));
    });
    def(ap, "splice", [clamp_index](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self, true);
        if (!arr || a.empty()) return {};
        size_t len = arr->items.size();
        size_t s = clamp_index(I, a[0], len, 0);
        size_t count = len - s;
        if (a.size() > 1) {
            double c = I.to_number(a[1]);
            count = std::isnan(c) || c < 0 ? 0 : static_cast<size_t>(std::min(c, static_cast<double>(len - s)));
        }
        std::vector<Value> removed;
        for (size_t i = s; i < s + count; ++i) removed.push_back(element_value(arr->items[i]));
        arr->items.erase(arr->items.begin() + static_cast<long>(s), arr->items.begin() + static_cast<long>(s + count));
        if (a.size() > 2) arr->items.insert(arr->items.begin() + static_cast<long>(s), a.begin() + 2, a.end());
        arr.store();
        return Value(I.new_array(std::move(removed)));
    });
    // field_flags: CASEINSENSITIVE and NUMERIC per sortOn field (one entry
    // for a plain sort); flags: DESCENDING, UNIQUESORT, RETURNINDEXEDARRAY.
    static constexpr size_t kPartitionSortMax = 4096;
    auto sorter = [](Interp& I, Array* arr, Function* cmp, int flags, const std::vector<std::string>& fields,
                     const std::vector<int>& field_flags) -> Value {
        std::vector<size_t> order(arr->items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](const Value& v, const std::string& field) -> Value {
            // A field of a primitive element is the element itself; of an
            // object, its own plain value (no prototype, no getter).
            if (field.empty() || !v.is_object()) return v;
            // A String object's length counts as its own.
            Property* p = v.o->find_own(field);
            if (!p && v.o->kind == Object::Kind::String && field == "length") return I.get_member(v, field);
            return p && !p->getter ? p->value : Value();
        };
        const std::vector<std::string> no_field{""};
        const std::vector<std::string>& keys = fields.empty() ? no_field : fields;
        auto compare = [&](const Value& x, const Value& y) -> int {
            if (cmp) {
                Args args{x, y};
                double r = I.to_number(I.call(Value(cmp), Value(), args));
                return r < 0 ? -1 : r > 0 ? 1 : 0;
            }
            for (size_t f = 0; f < keys.size(); ++f) {
                int ff = f < field_flags.size() ? field_flags[f] : (field_flags.empty() ? 0 : field_flags[0]);
                Value a = key(x, keys[f]), b = key(y, keys[f]);
                int c = 0;
                // Numeric order holds between two numbers; any other pair
                // compares as strings.
                if ((ff & 16) && a.is_number() && b.is_number()) {
                    double p = a.n, q = b.n;
                    c = p < q ? -1 : p > q ? 1 : 0;
                } else if (ff & 1) {
                    auto p = utf8_decode(I.to_string(a)), q = utf8_decode(I.to_string(b));
                    for (auto& ch : p) ch = fold_case(ch);
                    for (auto& ch : q) ch = fold_case(ch);
                    c = p < q ? -1 : p > q ? 1 : 0;
                } else {
                    std::string p = I.to_string(a), q = I.to_string(b);
                    c = p < q ? -1 : p > q ? 1 : 0;
                }
                if (c) return c;
            }
            return 0;
        };
        bool desc = flags & 2;
        bool equal_found = false;
        auto less = [&](size_t p, size_t q) {
            int c = compare(element_value(arr->items[p]), element_value(arr->items[q]));
            if (c == 0) equal_found = true;
            return desc ? c > 0 : c < 0;
        };
        auto less_than_pivot = [&](size_t x, size_t pivot) {
            int c = compare(element_value(arr->items[pivot]), element_value(arr->items[x]));
            if (c == 0) equal_found = true;
            return desc ? c < 0 : c > 0;
        };
        if (order.size() <= kPartitionSortMax) {
            // Equal elements end up where Flash's quicksort leaves them: the
            // first element of a range is its pivot, smaller ones move in
            // front one by one. Ranges wait on a list, not the C++ stack.
            std::vector<std::pair<size_t, size_t>> ranges{{0, order.size()}};
            while (!ranges.empty()) {
                auto [lo, hi] = ranges.back();
                ranges.pop_back();
                if (hi - lo < 2) continue;
                // The pivot is asked about each element (pivot first), so a
                // comparator that always answers -1 leaves the array as it is.
                size_t i = lo;
                for (size_t j = lo + 1; j < hi; ++j)
                    if (less_than_pivot(order[j], order[lo])) std::swap(order[++i], order[j]);
                std::swap(order[lo], order[i]);
                ranges.push_back({i + 1, hi});
                ranges.push_back({lo, i});
            }
        } else {
            // Long arrays: a quadratic worst case would stall the movie.
            std::stable_sort(order.begin(), order.end(), less);
        }
        if ((flags & 4) && equal_found) return Value(0);
        if (flags & 8) {
            std::vector<Value> idx;
            for (size_t i : order) idx.push_back(Value(static_cast<double>(i)));
            return Value(I.new_array(std::move(idx)));
        }
        std::vector<Value> sorted;
        for (size_t i : order) sorted.push_back(element_value(arr->items[i]));
        arr->items = std::move(sorted);
        return Value(arr);
    };
    // sort(compare), sort(flags), sort(compare, flags). A first argument that
    // is neither a function, a number nor an object fails the sort; flags come
    // from the second argument unless it is undefined.
    def(ap, "sort", [sorter](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self, true);
        if (!arr) return {};
        Function* cmp = as_function(arg(a, 0));
        if (!a.empty() && !a[0].is_object() && !a[0].is_number()) return {};
        const Value& fv = !arg(a, 1).is_undefined() ? a[1] : (arg(a, 0).is_number() ? a[0] : arg(a, 1));
        const int flags = to_bounded_int(I.to_number(fv));
        Value sorted = sorter(I, arr.get(), cmp, flags, {}, {flags});
        arr.store();
        return arr.result(sorted);
    });
    def(ap, "sortOn", [sorter](Interp& I, const Value& self, Args& a) -> Value {
        Elements arr(I, self, true);
        if (!arr || a.empty()) return {};
        std::vector<std::string> fields;
        if (Array* fa = as_array(arg(a, 0))) {
            for (auto& v : fa->items) fields.push_back(I.to_string(element_value(v)));
        } else if (!arg(a, 0).is_undefined()) {
            fields.push_back(I.to_string(a[0]));
        }
        // Flags: one number for all fields, or an array of one per field.
        std::vector<int> field_flags;
        if (Array* fl = as_array(arg(a, 1))) {
            // One that does not match the fields one for one is ignored.
            if (fl->items.size() == fields.size())
                for (auto& v : fl->items) field_flags.push_back(to_bounded_int(I.to_number(element_value(v))));
        } else {
            field_flags.push_back(to_bounded_int(I.to_number(arg(a, 1))));
        }
        int flags = field_flags.empty() ? 0 : field_flags[0];
        Value sorted = sorter(I, arr.get(), nullptr, flags, fields, field_flags);
        arr.store();
        return arr.result(sorted);
    });
}

}  // namespace swf::avm1
