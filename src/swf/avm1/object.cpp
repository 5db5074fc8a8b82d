#include <algorithm>
#include "swf/avm1/object.h"

#include <cctype>

namespace swf::avm1 {

std::string Object::key(const std::string& name) const {
    if (!case_insensitive) return name;
    std::string k = name;
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

Property* Object::find_own(const std::string& name) {
    auto it = index_.find(key(name));
    if (it == index_.end()) return nullptr;
    return &props_[it->second];
}

Property& Object::put(const std::string& name, Value v, uint16_t flags_if_new) {
    std::string k = key(name);
    auto it = index_.find(k);
    if (it != index_.end()) {
        Property& p = props_[it->second];
        p.value = std::move(v);
        return p;
    }
    index_.emplace(std::move(k), props_.size());
    props_.push_back(Property{name, std::move(v), nullptr, nullptr, flags_if_new, true});
    return props_.back();
}

bool Object::remove(const std::string& name) {
    auto it = index_.find(key(name));
    if (it == index_.end()) return false;
    Property& p = props_[it->second];
    if (p.flags & DontDelete) return false;
    p.alive = false;
    p.value = Value();
    p.getter = p.setter = nullptr;
    index_.erase(it);
    if (++dead_ > 16 && dead_ * 2 > props_.size()) {
        std::vector<Property> keep;
        for (auto& q : props_)
            if (q.alive) keep.push_back(std::move(q));
        props_ = std::move(keep);
        index_.clear();
        for (size_t i = 0; i < props_.size(); ++i) index_[key(props_[i].name)] = i;
        dead_ = 0;
    }
    return true;
}

std::vector<Property*> Object::own_properties() {
    std::vector<Property*> out;
    for (auto& p : props_)
        if (p.alive) out.push_back(&p);
    return out;
}

Watch* Object::watch_entry(const std::string& name, bool create) {
    std::string k = key(name);
    for (auto& w : watches)
        if (w->key == k) return w.get();
    if (!create) return nullptr;
    watches.push_back(std::make_unique<Watch>());
    watches.back()->key = std::move(k);
    return watches.back().get();
}

void Object::trace(std::vector<Object*>& out) const {
    if (proto) out.push_back(proto);
    for (const auto& w : watches) {
        if (w->callback) out.push_back(w->callback);
        if (w->data.o) out.push_back(w->data.o);
    }
    if (primitive.o) out.push_back(primitive.o);
    for (Object* i : interfaces) out.push_back(i);
    if (native_data) native_data->trace(out);
    for (const auto& p : props_) {
        if (!p.alive) continue;
        if (p.value.o) out.push_back(p.value.o);
        if (p.getter) out.push_back(p.getter);
        if (p.setter) out.push_back(p.setter);
    }
}

void Function::trace(std::vector<Object*>& out) const {
    Object::trace(out);
    for (Object* s : scope) out.push_back(s);
    if (target) out.push_back(target);
}

size_t Object::bytes() const {
    // A property's slot, its index entry, and the strings of both.
    constexpr size_t kIndexEntry = 48;
    size_t n = sizeof(Object) + props_.capacity() * sizeof(Property) + watches.size() * sizeof(Watch);
    for (const Property& p : props_) {
        n += value_bytes(p.value) - sizeof(Value) + kIndexEntry;
        if (p.name.capacity() > 15) n += 2 * p.name.capacity();
    }
    if (native_data) n += native_data->bytes();
    return n + value_bytes(primitive);
}

size_t Array::bytes() const {
    size_t n = Object::bytes() + items.capacity() * sizeof(Value) + born.capacity() * sizeof(uint32_t);
    for (const Value& v : items) n += value_bytes(v) - sizeof(Value);
    return n;
}

void Array::trace(std::vector<Object*>& out) const {
    Object::trace(out);
    for (const auto& v : items)
        if (v.o) out.push_back(v.o);
}

bool array_index_name(const std::string& name, double& index) {
    size_t i = name.size() > 1 && name[0] == '-' ? 1 : 0;
    if (name.size() <= i || name.size() - i > 40) return false;
    double v = 0;
    for (size_t k = i; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9') return false;
        v = v * 10 + (name[k] - '0');
    }
    index = i ? -v : v;
    return true;
}

void Array::set_length(int32_t n) {
    int32_t old = length();
    if (n < old) {
        double lo = n < 0 ? 0 : n;
        if (items.size() > lo) items.resize(static_cast<size_t>(lo));
        for (Property* p : own_properties()) {
            double idx;
            if (array_index_name(p->name, idx) && idx >= lo && idx < old) remove(p->name);
        }
    }
    if (n >= 0 && static_cast<size_t>(n) <= items.size() + kDenseSlack && static_cast<size_t>(n) <= kDenseLimit) {
        items.resize(static_cast<size_t>(n), array_hole());
        custom_length = false;
    } else {
        custom_length = true;
        length_value = n;
    }
}

void Array::set_index(const std::string& name, double index, const Value& v) {
    bool canonical = index >= 0 && (name == "0" || name[0] != '0');
    if (canonical && !custom_length && index < static_cast<double>(items.size() + kDenseSlack) &&
        index < static_cast<double>(kDenseLimit)) {
        size_t i = static_cast<size_t>(index);
        if (i >= items.size()) items.resize(i + 1, array_hole());
        if (is_hole(items[i])) {
            if (born.size() <= i) born.resize(i + 1, 0);
            born[i] = ++last_born;
        }
        items[i] = element_value(v);
        return;
    }
    if (Property* p = find_own(name)) {
        if (!(p->flags & ReadOnly)) p->value = element_value(v);
    } else {
        put(name, element_value(v));
    }
    // The index for the length is the name read as an integer modulo 2^32.
    uint32_t wrapped = 0;
    for (char c : name)
        if (c != '-') wrapped = wrapped * 10u + static_cast<uint32_t>(c - '0');
    if (name[0] == '-') wrapped = 0u - wrapped;
    int32_t at = static_cast<int32_t>(wrapped);
    if (at >= length()) set_length(static_cast<int32_t>(static_cast<uint32_t>(at) + 1u));
}

std::vector<size_t> Array::present_in_creation_order() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < items.size(); ++i)
        if (!is_hole(items[i])) out.push_back(i);
    auto stamp = [this](size_t i) { return i < born.size() ? born[i] : 0u; };
    std::stable_sort(out.begin(), out.end(), [&](size_t x, size_t y) { return stamp(x) < stamp(y); });
    return out;
}

bool Array::make_dense() {
    if (!custom_length) return true;
    if (length_value < 0 || static_cast<size_t>(length_value) > kDenseLimit) return false;
    size_t n = static_cast<size_t>(length_value);
    items.resize(n, array_hole());
    for (Property* p : own_properties()) {
        double idx;
        if (array_index_name(p->name, idx) && idx >= 0 && idx < n && (p->name == "0" || p->name[0] != '0')) {
            items[static_cast<size_t>(idx)] = p->value;
            remove(p->name);
        }
    }
    custom_length = false;
    return true;
}

size_t Heap::bytes() const {
    size_t n = objects_.capacity() * sizeof(Object*);
    for (const Object* o : objects_) n += o->bytes();
    return n;
}

Heap::~Heap() {
    for (Object* o : objects_) delete o;
}

void Heap::collect(const std::vector<Object*>& roots) {
    std::vector<Object*> work(roots.begin(), roots.end());
    while (!work.empty()) {
        Object* o = work.back();
        work.pop_back();
        if (!o || o->marked) continue;
        o->marked = true;
        o->trace(work);
    }
    size_t keep = 0;
    for (Object* o : objects_) {
        if (o->marked) {
            o->marked = false;
            objects_[keep++] = o;
        } else {
            delete o;
        }
    }
    objects_.resize(keep);
}

}  // namespace swf::avm1
