// Date, in local time and UTC.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

namespace {

// ---- Date arithmetic (ECMA-262 day and time functions) ----
double day_from_year(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
bool leap(double y) { return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0); }
double make_day(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
    double y = year + std::floor(month / 12);
    double m = std::fmod(month, 12);
    if (m < 0) m += 12;
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    double day = day_from_year(y) + cum[static_cast<int>(m)] + (m >= 2 && leap(y) ? 1 : 0);
    return day + date - 1;
}
double make_time(double h, double mi, double s, double ms) { return h * 3600000 + mi * 60000 + s * 1000 + ms; }
struct Parts {
    double year, month, date, hours, minutes, seconds, ms, day;
};
Parts split(double t) {
    Parts p{};
    double day = std::floor(t / 86400000);
    double in_day = t - day * 86400000;
    double y = std::floor(day / 365.2425) + 1970;
    while (day_from_year(y) > day) --y;
    while (day_from_year(y + 1) <= day) ++y;
    double doy = day - day_from_year(y);
    static const int cum[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    int m = 0;
    for (m = 0; m < 11; ++m) {
        double next = cum[m + 1] + (m + 1 >= 2 && leap(y) ? 1 : 0);
        if (doy < next) break;
    }
    double start = cum[m] + (m >= 2 && leap(y) ? 1 : 0);
    p.year = y;
    p.month = m;
    p.date = doy - start + 1;
    p.hours = std::floor(in_day / 3600000);
    p.minutes = std::fmod(std::floor(in_day / 60000), 60);
    p.seconds = std::fmod(std::floor(in_day / 1000), 60);
    p.ms = std::fmod(in_day, 1000);
    p.day = std::fmod(day + 4, 7);
    if (p.day < 0) p.day += 7;
    return p;
}
// Local time offset (ms to add to UTC) at UTC time t.
double local_offset(double t) {
    // Times past the range of dates (100 million days either side of 1970)
    // have no local time; nor would they fit the C library's seconds.
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return 0;
    time_t s = static_cast<time_t>(std::floor(t / 1000));
    struct tm lt {};
#if defined(_WIN32)
    localtime_s(&lt, &s);
#else
    localtime_r(&s, &lt);
#endif
    double local = make_day(lt.tm_year + 1900, lt.tm_mon, lt.tm_mday) * 86400000 +
                   make_time(lt.tm_hour, lt.tm_min, lt.tm_sec, 0);
    return local - std::floor(t / 1000) * 1000;
}
double time_clip(double t) { return std::isfinite(t) && std::fabs(t) <= 8.64e15 ? std::trunc(t) : NAN; }

}  // namespace

void Builtins::date() {
    Object* dp = make_proto(I.object_proto_);
    auto construct = [](Interp& I, const Value&, Args& a) -> Value {
        Object* d = I.heap().make<Object>(Object::Kind::Date, I.prototype_of("Date"));
        double t;
        if (a.empty()) {
            t = std::floor(I.host().wall_ms());
        } else if (a.size() == 1) {
            t = time_clip(I.to_number(a[0]));
        } else {
            double f[7] = {0, 0, 1, 0, 0, 0, 0};
            for (size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = I.to_number(a[i]);
            if (f[0] >= 0 && f[0] <= 99 && f[0] == std::trunc(f[0])) f[0] += 1900;
            double local = make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6]);
            t = time_clip(local - local_offset(local));
        }
        d->primitive = Value(t);
        return Value(d);
    };
    Function* dc = ctor("Date", dp, [construct](Interp& I, const Value& s, Args&) -> Value {
        Args none;
        return Value(I.to_string(construct(I, s, none)));
    }, construct);
    def(dc, "UTC", [](Interp& I, const Value&, Args& a) -> Value {
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = I.to_number(a[i]);
        if (f[0] >= 0 && f[0] <= 99 && f[0] == std::trunc(f[0])) f[0] += 1900;
        return Value(time_clip(make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6])));
    });
    auto tv = [](const Value& self) -> double {
        return self.is_object() && self.o->kind == Object::Kind::Date && self.o->primitive.is_number() ? self.o->primitive.n : NAN;
    };
    // The getters answer undefined on an object that is no Date (one whose
    // prototype is a Date's is not).
    auto no_date = [](const Value& self) { return !self.is_object() || self.o->kind != Object::Kind::Date; };
    struct Getter {
        const char* name;
        int field;  // 0 year 1 month 2 date 3 hours 4 minutes 5 seconds 6 ms 7 day
        bool utc;
    };
    static const Getter getters[] = {
        {"getFullYear", 0, false}, {"getMonth", 1, false}, {"getDate", 2, false}, {"getHours", 3, false},
        {"getMinutes", 4, false}, {"getSeconds", 5, false}, {"getMilliseconds", 6, false}, {"getDay", 7, false},
        {"getUTCFullYear", 0, true}, {"getUTCMonth", 1, true}, {"getUTCDate", 2, true}, {"getUTCHours", 3, true},
        {"getUTCMinutes", 4, true}, {"getUTCSeconds", 5, true}, {"getUTCMilliseconds", 6, true}, {"getUTCDay", 7, true},
    };
    for (const Getter& g : getters) {
        int field = g.field;
        bool utc = g.utc;
        def(dp, g.name, [tv, no_date, field, utc](Interp&, const Value& self, Args&) -> Value {
            if (no_date(self)) return {};
            double t = tv(self);
            if (std::isnan(t)) return Value(NAN);
            if (!utc) t += local_offset(t);
            Parts p = split(t);
            double v[8] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms, p.day};
            return Value(v[field]);
        });
    }
    def(dp, "getYear", [tv, no_date](Interp&, const Value& self, Args&) -> Value {
        if (no_date(self)) return {};
        double t = tv(self);
        if (std::isnan(t)) return Value(NAN);
        return Value(split(t + local_offset(t)).year - 1900);
    });
    def(dp, "getTime", [tv, no_date](Interp&, const Value& self, Args&) -> Value {
        return no_date(self) ? Value() : Value(tv(self));
    });
    def(dp, "valueOf", [tv](Interp&, const Value& self, Args&) -> Value { return Value(tv(self)); });
    def(dp, "getTimezoneOffset", [tv](Interp&, const Value& self, Args&) -> Value {
        double t = tv(self);
        if (std::isnan(t)) t = 0;
        return Value(-local_offset(t) / 60000);
    });
    def(dp, "setTime", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || self.o->kind != Object::Kind::Date) return Value(NAN);
        double t = time_clip(I.to_number(arg(a, 0)));
        self.o->primitive = Value(t);
        return Value(t);
    });
    struct Setter {
        const char* name;
        int first;  // first field set
        int count;  // fields it may take
        bool utc;
    };
    static const Setter setters[] = {
        {"setFullYear", 0, 3, false}, {"setMonth", 1, 2, false}, {"setDate", 2, 1, false}, {"setHours", 3, 4, false},
        {"setMinutes", 4, 3, false}, {"setSeconds", 5, 2, false}, {"setMilliseconds", 6, 1, false},
        {"setUTCFullYear", 0, 3, true}, {"setUTCMonth", 1, 2, true}, {"setUTCDate", 2, 1, true}, {"setUTCHours", 3, 4, true},
        {"setUTCMinutes", 4, 3, true}, {"setUTCSeconds", 5, 2, true}, {"setUTCMilliseconds", 6, 1, true},
        {"setYear", 0, 3, false},
    };
    for (const Setter& s : setters) {
        Setter c = s;
        bool year2 = std::strcmp(s.name, "setYear") == 0;
        def(dp, s.name, [tv, c, year2](Interp& I, const Value& self, Args& a) -> Value {
            if (!self.is_object() || self.o->kind != Object::Kind::Date) return Value(NAN);
            double t = tv(self);
            if (std::isnan(t)) t = 0;
            double off = c.utc ? 0 : local_offset(t);
            Parts p = split(t + off);
            double f[7] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms};
            for (int i = 0; i < c.count && static_cast<size_t>(i) < a.size(); ++i) f[c.first + i] = I.to_number(a[static_cast<size_t>(i)]);
            if (year2 && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
            double local = make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6]);
            double nt = time_clip(c.utc ? local : local - local_offset(local));
            self.o->primitive = Value(nt);
            return Value(nt);
        });
    }
    def(dp, "toString", [tv](Interp&, const Value& self, Args&) -> Value {
        double t = tv(self);
        if (std::isnan(t)) return Value("Invalid Date");
        double off = local_offset(t);
        Parts p = split(t + off);
        static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int om = static_cast<int>(off / 60000);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", days[static_cast<int>(p.day)],
                      months[static_cast<int>(p.month)], static_cast<int>(p.date), static_cast<int>(p.hours),
                      static_cast<int>(p.minutes), static_cast<int>(p.seconds), om < 0 ? '-' : '+', std::abs(om) / 60,
                      std::abs(om) % 60, static_cast<int>(p.year));
        return Value(buf);
    });
}

}  // namespace swf::avm1
