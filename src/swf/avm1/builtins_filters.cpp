// flash.filters as scripts make them: BitmapFilter and the filters whose
// values are kept in the object itself (read and written through accessors
// that clamp as Flash does), for BitmapData.applyFilter.
#include <algorithm>
#include <cmath>

#include "swf/avm1/builtins.h"
#include "swf/avm1/script_filter.h"

namespace swf::avm1 {

namespace {

struct FilterObject : Object {
    explicit FilterObject(Object* proto) : Object(Kind::Plain, proto) {}
    render::Filter filter;
    double matrix[20] = {};  // colour matrix: as the script gave it, in doubles
};

FilterObject* filter_object(const Value& v) { return v.is_object() ? dynamic_cast<FilterObject*>(v.o) : nullptr; }

// A number clamped to lo..hi; NaN counts as lo.
double clamped(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// quality: whole passes 0..15.
int passes_of(double v) { return int(std::trunc(clamped(v, 0, render::kMaxPasses))); }

constexpr double kIdentity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

// A matrix from a script: the first 20 members as numbers (missing ones NaN);
// null and undefined leave it as it was.
void set_matrix(Interp& I, FilterObject& f, const Value& v) {
    if (v.is_nullish()) return;
    for (int i = 0; i < 20; ++i) {
        f.matrix[i] = I.to_number(v.is_object() ? I.get_member(v, std::to_string(i)) : Value());
        f.filter.matrix[i] = float(f.matrix[i]);
    }
}

}  // namespace

bool script_filter(const Value& v, render::Filter& out) {
    const FilterObject* f = filter_object(v);
    if (!f) return false;
    out = f->filter;
    return true;
}

void Builtins::filters() {
    Object* pkg = package("flash.filters");
    using Kind = render::Filter::Kind;

    Object* base_proto = make_proto(I.object_proto_);
    ctor("BitmapFilter", base_proto, [](Interp&, const Value&, Args&) -> Value { return {}; }, nullptr, pkg);
    def(base_proto, "clone", [](Interp&, const Value&, Args&) -> Value { return {}; });

    // A filter class: its prototype, a constructor that makes the native
    // object and sets it from the arguments, and clone as a copy.
    using Setup = std::function<void(Interp&, FilterObject&, Args&)>;
    auto filter_class = [&](const char* name, Setup setup) {
        Object* proto = make_proto(base_proto);
        Function* f = ctor(name, proto, [](Interp&, const Value&, Args&) -> Value { return {}; }, nullptr, pkg);
        f->construct = [proto, setup](Interp& I, const Value&, Args& a) -> Value {
            auto* o = I.heap().make<FilterObject>(proto);
            setup(I, *o, a);
            return Value(static_cast<Object*>(o));
        };
        def(proto, "clone", [proto](Interp& I, const Value& self, Args&) -> Value {
            const FilterObject* from = filter_object(self);
            if (!from) return {};
            auto* o = I.heap().make<FilterObject>(proto);
            o->filter = from->filter;
            std::copy(std::begin(from->matrix), std::end(from->matrix), o->matrix);
            return Value(static_cast<Object*>(o));
        });
        return proto;
    };
    // A property kept in the native object.
    auto field = [&](Object* proto, const char* name, std::function<Value(const FilterObject&)> get,
                     std::function<void(Interp&, FilterObject&, const Value&)> set) {
        Property& p = proto->put(name, Value(), DontEnum);
        p.getter = I.new_native(name, [get](Interp&, const Value& self, Args&) -> Value {
            const FilterObject* f = filter_object(self);
            return f ? get(*f) : Value();
        });
        p.setter = I.new_native(name, [set](Interp& I, const Value& self, Args& a) -> Value {
            if (FilterObject* f = filter_object(self)) set(I, *f, arg(a, 0));
            return {};
        });
    };

    // BlurFilter(blurX = 4, blurY = 4, quality = 1).
    const auto blur_size = [](Interp& I, const Value& v) { return clamped(I.to_number(v), 0, 255); };
    Object* blur = filter_class("BlurFilter", [blur_size](Interp& I, FilterObject& o, Args& a) {
        o.filter.kind = Kind::Blur;
        o.filter.blur_x = a.size() > 0 ? blur_size(I, a[0]) : 4;
        o.filter.blur_y = a.size() > 1 ? blur_size(I, a[1]) : 4;
        o.filter.passes = a.size() > 2 ? passes_of(I.to_number(a[2])) : 1;
    });
    field(blur, "blurX", [](const FilterObject& f) { return Value(f.filter.blur_x); },
          [blur_size](Interp& I, FilterObject& f, const Value& v) { f.filter.blur_x = blur_size(I, v); });
    field(blur, "blurY", [](const FilterObject& f) { return Value(f.filter.blur_y); },
          [blur_size](Interp& I, FilterObject& f, const Value& v) { f.filter.blur_y = blur_size(I, v); });
    field(blur, "quality", [](const FilterObject& f) { return Value(double(f.filter.passes)); },
          [](Interp& I, FilterObject& f, const Value& v) { f.filter.passes = passes_of(I.to_number(v)); });

    // ColorMatrixFilter(matrix = identity); matrix reads back as a new array.
    Object* cm = filter_class("ColorMatrixFilter", [](Interp& I, FilterObject& o, Args& a) {
        o.filter.kind = Kind::ColorMatrix;
        std::copy(std::begin(kIdentity), std::end(kIdentity), o.matrix);
        for (int i = 0; i < 20; ++i) o.filter.matrix[i] = float(kIdentity[i]);
        set_matrix(I, o, arg(a, 0));
    });
    Interp* interp = &I;
    field(cm, "matrix",
          [interp](const FilterObject& f) {
              std::vector<Value> items;
              for (double m : f.matrix) items.push_back(Value(m));
              return Value(static_cast<Object*>(interp->new_array(std::move(items))));
          },
          set_matrix);
}

}  // namespace swf::avm1
