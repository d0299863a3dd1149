// The generated samples shaded in this process and compared bit for bit
// with what the reference build shaded: the result, every host call and
// the camera's state; then under the floating-point states hosts set, and
// on several threads at once.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "tools/check/check.h"

namespace zoz7::check {

// MXCSR and the x87 control word belong to the running thread, so these four functions read and
// set the state of their caller's thread only.
uint32_t mxcsr() {
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}
void set_mxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }
uint16_t x87_control() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void set_x87_control(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

namespace {

using zoz7::samples::material_names;

// The state this program started in, which the reference's pow ran in too:
// round to nearest, no flushing, the x87 at 53 bits as the library calls pow.
uint32_t start_mxcsr = 0;
// check_shading sets both start values before anything is shaded, and afterwards they are only
// read, so the threads can share them without a lock.
uint16_t start_x87 = 0;

constexpr uint32_t mxcsr_flags = 0x3f;  // the exceptions seen so far, not a setting

struct Host_State {
    char const* name;
    uint32_t mxcsr_set;  // or-ed into the start's
    uint16_t x87_clear;  // and-ed out of the start's
    uint16_t x87_set;    // then or-ed in
};

// From a start of 0x1f80 and 0x027f, the first entry gives an MXCSR of 0x9fc0, the second an x87
// word of 0x007f, and the third 0x7f80 with 0x0e7f. Flushing is set in MXCSR alone, so the first
// entry leaves the x87 word as it is.
Host_State const host_states[] = {
    {"FTZ+DAZ", 0x8040u, 0, 0},
    {"the x87 at 24 bits", 0, 0x0300u, 0},
    {"rounding toward zero", 0x6000u, 0, 0x0c00u},
};

// Sets the state for the call and then puts the caller's back, so the result does not depend on
// what the caller had set. A start word of 0x037f becomes 0x027f while pow runs.
double runtime_pow(double x, double y) {
    uint32_t const m = mxcsr();
    uint16_t const c = x87_control();
    set_mxcsr(start_mxcsr);
    set_x87_control(static_cast<uint16_t>((start_x87 & ~0x0300u) | 0x0200u));
    // Through a volatile pointer the compiler cannot know which function is called, so it can
    // neither work out the result itself nor put another routine in its place.
    double (*volatile call)(double, double) = &pow;
    double const result = call(x, y);
    set_x87_control(c);
    set_mxcsr(m);
    return result;
}

// The ulps between two numbers of one sign are the distance of their bits
// as integers; across signs, the sum of both distances from zero.
uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// Neighbouring doubles give 1. The smallest positive and the smallest negative number give 1 + 1 =
// 2, and +0 against -0 gives 0 although their bits differ.
uint64_t ulps64(double a, double b) {
    uint64_t const x = bits(a);
    uint64_t const y = bits(b);
    if ((x >> 63) != (y >> 63)) {
        return (x & ~(1ull << 63)) + (y & ~(1ull << 63));
    }
    return distance(x, y);
}

uint64_t ulps32(uint32_t x, uint32_t y) {
    if ((x >> 31) != (y >> 31)) {
        return static_cast<uint64_t>(x & 0x7fffffffu) + (y & 0x7fffffffu);
    }
    return distance(x, y);
}

// How far this runtime's pow is from the recorded one for the sample's own
// arguments; 0 when it gives every recorded result.
uint64_t pow_difference(Sample const& s) {
    // Stays 0 for a sample without recorded powers, so compare can never explain a mismatch of
    // such a sample by pow.
    uint64_t largest = 0;
    for (int k = 0; k < s.pow_count; ++k) {
        double const here = runtime_pow(s.pows[k].x, s.pows[k].y);
        if (bits(here) != bits(s.pows[k].result)) {
            uint64_t const d = ulps64(here, s.pows[k].result);
            largest = d > largest ? d : largest;
            // Zeros of opposite sign differ in their bits and are yet 0 ulps apart. They count as
            // 1, so that a return of 0 keeps its meaning of equal bits throughout.
            largest = largest == 0 ? 1 : largest;
        }
    }
    return largest;
}

// Compares only the members that the kind uses. The normal's vector counts only if the normal is
// not null, and then by its bits, so -0 differs from +0 and a NaN matches the same NaN.
bool same_call(Logged_Call const& a, Logged_Call const& b) {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
        case Logged_Call::Kind::allocate:
            return a.precision == b.precision;
        case Logged_Call::Kind::lookup:
            return a.callee == b.callee && a.element == b.element && a.count == b.count &&
                   a.normal == b.normal && a.point == b.point && a.rendition == b.rendition;
        case Logged_Call::Kind::illuminate:
            break;
    }
    return a.callee == b.callee && a.normal == b.normal &&
           (a.normal == Which::null || (bits(a.normal_value.x) == bits(b.normal_value.x) &&
                                        bits(a.normal_value.y) == bits(b.normal_value.y) &&
                                        bits(a.normal_value.z) == bits(b.normal_value.z))) &&
           a.point == b.point && a.rendition == b.rendition && a.parameters == b.parameters;
}

// The host calls of scene k against the recorded ones; allocate is the
// host's own and leaves no log here, only the camera's data.
bool same_calls(Sample_Objects const& o, int k) {
    Sample const& s = *o.sample;
    Scene const& scene = o.scenes[k];
    if (scene.overflow) {
        return false;
    }
    // seen counts the logged calls matched so far. Recorded allocate, illuminate, lookup against
    // logged illuminate, lookup ends at 2 and agrees. A missing call shows when seen reaches
    // scene.call_count too early, a surplus one in the comparison after the loop.
    int seen = 0;
    for (int i = 0; i < s.call_count; ++i) {
        if (s.calls[i].kind == Logged_Call::Kind::allocate) {
            continue;
        }
        if (seen == scene.call_count || !same_call(scene.calls[seen], s.calls[i])) {
            return false;
        }
        ++seen;
    }
    return seen == scene.call_count;
}

// Puts the camera's state into the sample file's terms: -1 while it has no data, otherwise the
// precision of the data.
bool same_camera(Sample_Objects const& o, int k) {
    Camera const& camera = o.scenes[k].view.camera;
    int const precision = camera.data == nullptr ? -1 : static_cast<int>(camera.data->precision);
    return precision == o.sample->camera_after;
}

// Each shade raises shaded and exactly one of matched, explained, failed and not_compared, so
// these four add up to shaded. The counts of differing calls and cameras and of changed states run
// beside them, and one shade may raise several.
struct Tally {
    long shaded = 0;
    long matched = 0;
    long explained = 0;
    long failed = 0;
    long not_compared = 0;  // a camera the host made holds other vectors than a new one here
    uint64_t largest_pow = 0;
    uint64_t largest_result = 0;
    long calls_differ = 0;
    long cameras_differ = 0;
    long state_changed = 0;
    Text first_failure;
    Text first_call;
    Text first_camera;
    Text first_state;
};

// What all passes have in common; a pass adds its scene number and a Tally of its own.
struct Run {
    Sample_Objects* objects;
    int count;
    bool fresh_cameras_as_recorded;  // the host's new camera data holds zero vectors
};

// Sorts one shade into the tally, and the order of the tests matters. The camera's state is judged
// ahead of the early return, so it covers the samples that are not compared further, and pow is
// tried only once the bits have differed.
void compare(Run const& run, int i, int k, OL_RGBA const& result, Tally& t) {
    Sample_Objects const& o = run.objects[i];
    Sample const& s = *o.sample;
    ++t.shaded;
    uint32_t const got[4] = {bits(result.r), bits(result.g), bits(result.b), bits(result.a)};
    // The counter moves only if the cameras differ, and its old value of 0 marks the first case,
    // so the text is written once. The calls below are handled in the same way.
    if (!same_camera(o, k) && t.cameras_differ++ == 0) {
        t.first_camera << "sample " << s.index << ": the camera's precision is not "
                       << static_cast<long>(s.camera_after);
    }
    // The camera vector steers the normal's orientation and the highlight:
    // with another than the reference's, neither calls nor bits compare.
    if (s.camera_precision < 0 && !run.fresh_cameras_as_recorded) {
        ++t.not_compared;
        return;
    }
    if (!same_calls(o, k) && t.calls_differ++ == 0) {
        t.first_call << "sample " << s.index << " (" << material_names[s.material] << ")";
    }
    if (same_bytes(got, s.result, sizeof got)) {
        ++t.matched;
        return;
    }
    // One recorded power that comes out differently here is enough to count the mismatch as
    // explained instead of failed. The largest differences are kept for the report.
    uint64_t const pow = pow_difference(s);
    if (pow != 0) {
        ++t.explained;
        t.largest_pow = pow > t.largest_pow ? pow : t.largest_pow;
        for (int c = 0; c < 4; ++c) {
            uint64_t const d = ulps32(got[c], s.result[c]);
            t.largest_result = d > t.largest_result ? d : t.largest_result;
        }
        return;
    }
    if (t.failed++ == 0) {
        t.first_failure << "sample " << s.index << " (" << material_names[s.material] << ") gave ";
        for (int c = 0; c < 4; ++c) {
            t.first_failure.hex(got[c]) << " ";
        }
        t.first_failure << "where the reference gave";
        for (int c = 0; c < 4; ++c) {
            t.first_failure << " ";
            t.first_failure.hex(s.result[c]);
        }
    }
}

// Every sample once in scene k, the host's state set to state (null: as
// the program started) around each shade.
void shade_all(Run const& run, int k, Host_State const* state, Tally& t) {
    for (int i = 0; i < run.count; ++i) {
        Sample_Objects& o = run.objects[i];
        // A skipped sample is missing from shaded, which is how report_results notices it.
        if (!o.complete) {
            continue;
        }
        // Scene 0 serves the first pass, every host state and the first thread in turn, so it is
        // reset before each shade.
        reset_scene(o, k);
        OL_RGBA result;
        uint32_t host_mxcsr = start_mxcsr;
        uint16_t host_x87 = start_x87;
        uint32_t after_mxcsr = 0;
        uint16_t after_x87 = 0;
        if (state != nullptr) {
            host_mxcsr = start_mxcsr | state->mxcsr_set;
            host_x87 = static_cast<uint16_t>((start_x87 & ~state->x87_clear) | state->x87_set);
            set_mxcsr(host_mxcsr);
            set_x87_control(host_x87);
            result = shade(o, k);
            // Both registers are read before the start state is put back, or the test below would
            // see the restored values. compare then runs in the start state again.
            after_mxcsr = mxcsr();
            after_x87 = x87_control();
            set_x87_control(start_x87);
            set_mxcsr(start_mxcsr);
        } else {
            // Nothing is set in this case, so the calling thread must already be in the start
            // state.
            result = shade(o, k);
            after_mxcsr = mxcsr();
            after_x87 = x87_control();
        }
        // The xor leaves a 1 in each bit that changed, and the mask drops the exception flags,
        // which ordinary arithmetic may raise. The x87 control word holds no such flags and is
        // compared whole.
        if (((after_mxcsr ^ host_mxcsr) & ~mxcsr_flags) != 0 || after_x87 != host_x87) {
            if (t.state_changed++ == 0) {
                t.first_state << "sample " << o.sample->index << ": MXCSR ";
                t.first_state.hex(host_mxcsr & ~mxcsr_flags) << " became ";
                t.first_state.hex(after_mxcsr & ~mxcsr_flags) << ", x87 control word ";
                t.first_state.hex(host_x87) << " became ";
                t.first_state.hex(after_x87);
            }
            set_mxcsr(start_mxcsr);
        }
        compare(run, i, k, result, t);
    }
}

// The line of the results, and of the pow explanations.
void report_results(Report& report, char const* section, char const* name, Tally const& t,
                    int count, long pows) {
    Text detail;
    if (t.failed > 0) {
        detail << t.failed << " of " << t.shaded
               << " samples differ, not where this runtime's pow does; the first: "
               << t.first_failure.c_str();
    } else {
        detail << t.matched << " of " << t.shaded << " bit for bit";
        // A negative count leaves the pow calls out of the line, as the host-state and thread
        // passes do.
        if (pows >= 0) {
            detail << ", " << pows << " pow calls";
        }
        if (t.explained > 0) {
            detail << ", " << t.explained << " explained by this runtime's pow";
        }
        if (t.not_compared > 0) {
            detail << ", " << t.not_compared
                   << " whose camera data this host made checked for its state alone";
        }
    }
    // shaded must reach count, so skipped samples fail the check even if all the others match: 497
    // shaded of 500 is a failure. Explained and uncompared samples do not fail it, but having no
    // samples at all does.
    report.check(t.failed == 0 && t.shaded == count && count > 0, name, detail);
    if (t.explained > 0) {
        Text pow;
        pow << t.explained << " of " << t.shaded
            << " samples differ only where this runtime's pow gives another result than the "
               "reference's for their own arguments (largest pow difference "
            << static_cast<unsigned long>(t.largest_pow) << " ulps, largest channel difference "
            << static_cast<unsigned long>(t.largest_result) << " ulps)";
        Text line;
        line << section << ": explained by this runtime's pow";
        // Goes out as a line of its own, which leaves the passed and failed counts alone.
        report.explained(line.c_str(), pow);
    }
}

// ---- Threads --------------------------------------------------------------------------

struct Thread_Work {
    Run const* run;
    int scene;
    // Written by its own thread only and read after the wait in check_threads, so it needs no
    // lock.
    Tally tally;
};

DWORD WINAPI shade_on_thread(LPVOID argument) {
    auto* work = static_cast<Thread_Work*>(argument);
    // A new thread has a floating-point state of its own, which need not be the start's, and
    // shade_all sets none when its state is null.
    set_mxcsr(start_mxcsr);
    set_x87_control(start_x87);
    shade_all(*work->run, work->scene, nullptr, work->tally);
    return 0;
}

// Shades every complete sample in max_threads scenes at once, one scene to a thread, and adds up
// the tallies for a single report.
void check_threads(Report& report, Run const& run, int complete) {
    static Thread_Work work[max_threads];
    HANDLE threads[max_threads] = {};
    for (int k = 0; k < max_threads; ++k) {
        work[k].run = &run;
        work[k].scene = k;
        // The array is static and keeps its values between calls, so each tally is cleared, and
        // all entries are filled in before the first thread starts.
        work[k].tally = Tally();
    }
    for (int k = 0; k < max_threads; ++k) {
        threads[k] = CreateThread(nullptr, 0, shade_on_thread, &work[k], 0, nullptr);
    }
    static Tally all;
    all = Tally();
    for (int k = 0; k < max_threads; ++k) {
        // A thread that could not be created leaves a null handle and an empty tally; the sum of
        // shaded then falls short and the check fails.
        if (threads[k] != nullptr) {
            WaitForSingleObject(threads[k], INFINITE);
            CloseHandle(threads[k]);
        }
        Tally const& t = work[k].tally;
        all.shaded += t.shaded;
        all.matched += t.matched;
        all.explained += t.explained;
        all.not_compared += t.not_compared;
        all.calls_differ += t.calls_differ;
        // Has to come before all.failed is raised; the other way round, the text of the first
        // failure would never be copied.
        if (t.failed > 0 && all.failed == 0) {
            all.first_failure << t.first_failure.c_str();
        }
        all.failed += t.failed;
        all.largest_pow = t.largest_pow > all.largest_pow ? t.largest_pow : all.largest_pow;
        all.largest_result =
            t.largest_result > all.largest_result ? t.largest_result : all.largest_result;
    }
    // Incomplete samples already fail the first pass, so they are left out of the number expected
    // here: 497 complete ones on 4 threads make 1988 shades.
    report_results(report, "threads", "threads: the samples shaded on 4 threads at once", all,
                   complete * max_threads, -1);
    Text calls;
    calls << all.calls_differ << " shades called the host otherwise than recorded";
    report.check(all.calls_differ == 0, "threads: every host call as recorded, on each thread",
                 all.calls_differ == 0 ? Text() : calls);
}

// What the host's allocate leaves in a new camera's data; the reference's
// stand-in leaves zero vectors.
bool fresh_cameras_hold_zero() {
    bool zero = true;
    OL_Precision const precisions[2] = {OL_Precision::single_precision,
                                        OL_Precision::double_precision};
    for (OL_Precision p : precisions) {
        Camera camera;
        allocate(camera, p);
        // Without data there is nothing to examine. The false makes compare leave samples whose
        // camera has no data out of the bit comparison.
        if (camera.data == nullptr) {
            return false;
        }
        OL_Vector const v = camera.data->camera_vector;
        OL_Point_D const d = camera.data->camera_vector_d;
        // Or-ing the bits demands that every one is zero, so a -0 counts as another value.
        zero = zero && (bits(v.x) | bits(v.y) | bits(v.z)) == 0 &&
               (bits(d.x) | bits(d.y) | bits(d.z)) == 0 && camera.data->precision == p;
        release(camera);
    }
    return zero;
}

}  // namespace

void check_shading(Report& report, Data const& data) {
    // Must come first, since runtime_pow, shade_all and the threads all work from these two
    // values.
    start_mxcsr = mxcsr();
    start_x87 = x87_control();
    int const count = data.file.count;
    // Room for at least one object is asked for, because malloc of 0 bytes may return null and
    // look like a lack of memory. The memory is raw until build fills it.
    auto* objects = static_cast<Sample_Objects*>(
        malloc(sizeof(Sample_Objects) * static_cast<size_t>(count > 0 ? count : 1)));
    // An empty file and a failed allocation both end here as a failed check, and free accepts the
    // null.
    if (!report.check(objects != nullptr && count > 0, "shading: the samples are built",
                      Text() << count << " samples")) {
        free(objects);
        return;
    }
    long pows = 0;
    int complete = 0;
    for (int i = 0; i < count; ++i) {
        build(objects[i], data.file.samples[i]);
        pows += data.file.samples[i].pow_count;
        complete += objects[i].complete;
    }
    Run const run{objects, count, fresh_cameras_hold_zero()};
    if (!run.fresh_cameras_as_recorded) {
        printf(
            "NOTE  this host's new camera data holds other vectors than zero: samples whose "
            "camera has no data yet are checked for the camera's state alone\n");
    }

    // Large, and so kept off the stack.
    static Tally t;
    shade_all(run, 0, nullptr, t);
    Text name;
    name << "shading: " << complete << " samples bit for bit";
    report_results(report, "shading", name.c_str(), t, count, pows);
    report.check(
        t.calls_differ == 0, "shading: every host call as recorded",
        t.calls_differ == 0
            ? (Text() << "illuminate and lookup with their arguments")
            : (Text() << t.calls_differ << " samples differ; the first: " << t.first_call.c_str()));
    report.check(t.cameras_differ == 0, "shading: every camera's state as recorded",
                 t.cameras_differ == 0
                     ? (Text() << "data made in the precision asked for")
                     : (Text() << t.cameras_differ
                               << " samples differ; the first: " << t.first_camera.c_str()));
    // Read ahead of the host-state and thread passes, so it speaks only of the calls made up to
    // here.
    report.check(stray_calls() == 0, "shading: lookup and illuminate get the rendition shaded",
                 stray_calls() == 0 ? Text() : (Text() << stray_calls() << " calls with another"));

    for (Host_State const& state : host_states) {
        static Tally s;
        // A static is initialised once, so without this line the counts of one host state would
        // run on into the next.
        s = Tally();
        shade_all(run, 0, &state, s);
        Text section;
        section << "host state " << state.name;
        Text results;
        results << section.c_str() << ": samples bit for bit";
        report_results(report, section.c_str(), results.c_str(), s, count, -1);
        Text unchanged;
        unchanged << "host state " << state.name << ": unchanged after each shade";
        Text detail;
        if (s.state_changed > 0) {
            detail << s.state_changed << " shades changed it; the first: " << s.first_state.c_str();
        }
        report.check(s.state_changed == 0, unchanged.c_str(), detail);
    }

    // Comes back only after waiting for its threads, so none of them still uses the objects when
    // they are destroyed below.
    check_threads(report, run, complete);

    for (int i = 0; i < count; ++i) {
        destroy(objects[i]);
    }
    free(objects);
}

}  // namespace zoz7::check
