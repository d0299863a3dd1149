// zoz7-check's pieces. The program is built for the Microsoft C++ ABI as
// well as for mingw-w64, and the former has no C++ standard library here:
// it is written against the C runtime's stdio and the Windows API alone.
//
// It links against the host's interface and nothing more, so everything a
// shade needs beyond the interface it makes itself, as a host application
// would: texture data, light data, light lists and renditions, laid out as
// the library reads them (host/*.h), and cameras whose data the host's
// allocate creates.
#pragma once

#include <stdint.h>

#include "core/counted.h"
#include "host/ruvoz7.h"
#include "tools/check/sample_file.h"

namespace zoz7::check {

using zoz7::samples::Logged_Call;
using zoz7::samples::Sample;
using zoz7::samples::Which;

// ---- Report ----------------------------------------------------------------------

// A line of text built without snprintf, which this runtime lacks.
class Text {
public:
    Text& operator<<(char const* text);
    Text& operator<<(long value);
    Text& operator<<(int value) { return *this << static_cast<long>(value); }
    Text& operator<<(unsigned long value);
    Text& hex(uint32_t value);  // eight digits
    char const* c_str() const { return buffer_; }
    bool empty() const { return length_ == 0; }
    unsigned length() const { return length_; }

private:
    char buffer_[256] = {};
    unsigned length_ = 0;
};

enum class Status { passed, failed, explained };

// One line per check, a closing count, and on request the same as JSON.
class Report {
public:
    // Prints "PASS  name (detail)" or "FAIL  name: detail"; returns ok.
    bool check(bool ok, char const* name, Text const& detail);
    bool check(bool ok, char const* name) { return check(ok, name, Text()); }
    // A mismatch this runtime's pow accounts for: its own line, no failure.
    void explained(char const* name, Text const& detail);
    // Prints "N passed, M failed"; the exit status: 0 when nothing failed.
    int close();
    bool write_json(char const* path, char const* const* facts, int fact_count) const;

    long passed() const { return passed_; }
    long failed() const { return failed_; }

private:
    struct Line {
        Status status;
        char* name;
        char* detail;
    };
    void add(Status status, char const* name, char const* detail);

    Line lines_[160] = {};
    int count_ = 0;
    long passed_ = 0;
    long failed_ = 0;
};

// ---- The library -----------------------------------------------------------------

// Loads zoz7.dll from path after checking that each of its imports resolves,
// and reads its exports; reports each as a line.
bool load_library(Report& report, char const* path);
// Unloads it, once every object of its is gone.
void unload_library(Report& report);
// A new handle to a new record of material m (0 basic textured, 1
// complex, 2 complex textured), made by the library's handle constructor.
OL_Material make_material(int material);
OL_Shader_Type type_code(int material);

// ---- The global lock ---------------------------------------------------------------

// Whether the calling thread holds VARUV's lock.
bool lock_held_here();

// Sends the lock calls of zoz7.dll, of this program and of the host through
// the audit: at each outermost entry, every watched object's count is
// compared with the count it had at the last outermost exit. Returns how
// many of zoz7.dll's import slots now go through it (2 when it imports both).
int watch_lock();
void audit(bool on);
// Compares now (one entry and exit of the lock).
void audit_now();
// A count watched while registered (what names it in the report); both
// take the lock.
void watch(int32_t const* count, char const* what);
void unwatch(int32_t const* count);

struct Lock_Counts {
    long library_entries;     // entries by zoz7.dll
    long changes_outside;     // counts found changed between two holds
    char first_change[160];   // what, of the first
    long destroyed_outside;   // texture data destroyed without the lock held here
    long held_while_shading;  // lookup or illuminate called with the lock held
};
Lock_Counts lock_counts();
void count_destruction_outside_lock();
void count_call_under_lock();

// ---- The host application's objects --------------------------------------------------

// Laid out as the host's counted objects: the vtable, whose first entry is
// the virtual destructor, then the count. The library deletes them through
// that destructor, and the host's OL_Object gives and takes their memory.
class Counted_Object : public OL_Object {
public:
    Counted_Object() = default;
    virtual ~Counted_Object();
    Counted_Object(Counted_Object const&) = delete;
    Counted_Object& operator=(Counted_Object const&) = delete;

    int32_t reference_count = 0;
};

struct Scene;
struct Sample_Objects;

// Texture data as OL_Texture_Data is laid out: lookup after the destructor,
// the two flags after the count. Its lookup gives a recorded texel and logs
// its arguments into the scene of the rendition it is handed.
class Texture final : public Counted_Object {
public:
    Texture(OL_RGBA const& texel, bool blend, bool modulate);
    ~Texture() override;
    virtual OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count,
                           OL_Point const* point, OL_Vector const* normal,
                           OL_Rendition const* rendition) const;

    bool blend;
    bool modulate;
    OL_RGBA texel;
    Sample_Objects const* owner = nullptr;  // whose scenes log the lookups
    int slot = -1;
    // Set by the destructor.
    bool* destroyed = nullptr;
    int32_t* count_at_destruction = nullptr;
    bool* destroyed_under_lock = nullptr;
};

OL_Texture_Data* host_view(Texture* texture);
// A handle holding one reference to texture.
OL_Texture hold(Texture* texture);

// Light data as OL_Light_Data is laid out. Its illuminate gives a recorded
// light sample and logs its arguments.
class Light final : public Counted_Object {
public:
    explicit Light(OL_Light_Sample const& sample);
    virtual OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                                       OL_Point const* point, OL_Parameter const* parameters) const;

    OL_Light_Sample sample;
    Sample_Objects const* owner = nullptr;
    int position = 0;
};

// A camera as OL_Camera is laid out, one pointer to its data, and the view
// that holds it. The host creates the data (OL_Camera::allocate).
struct Camera {
    OL_Camera_Data* data = nullptr;
};
void allocate(Camera& camera, OL_Precision precision);
void release(Camera& camera);
struct View {
    Camera camera;
};

constexpr int max_threads = 4;

// One rendition of a sample, with the arguments shade is given with it and
// what the calls it saw were given.
struct Scene {
    OL_Rendition rendition;
    OL_Rendition_Data data;
    View view;
    OL_Lighting_State lighting;
    OL_Vector const* normal;
    OL_Point const* point;
    OL_Parameter const* parameters;
    Logged_Call calls[zoz7::samples::max_calls];
    int call_count;
    bool overflow;
};

// Everything one sample is shaded with: its record, textures, lights, light
// list, parameters, and a scene for each thread that shades it.
struct Sample_Objects {
    Sample const* sample;
    OL_Material material;
    Texture* textures[8];
    int texture_count;
    Light* lights[zoz7::samples::max_lights];
    OL_Light_Node nodes[zoz7::samples::max_lights];
    OL_Light_List list;
    OL_Parameter parameters[64];
    Scene scenes[max_threads];
    bool complete;
};

// Builds the sample's objects; complete false when something cannot be
// made. destroy lets them all go.
void build(Sample_Objects& objects, Sample const& sample);
void destroy(Sample_Objects& objects);
// Gives scene k the sample's camera as the data file describes it (data
// through the host's allocate, or none) and an empty log.
void reset_scene(Sample_Objects& objects, int k);
// The library's shade of the sample in scene k, through the record's vtable.
OL_RGBA shade(Sample_Objects const& objects, int k);

// Calls of lookup and illuminate with a rendition that is none of their
// sample's scenes.
long stray_calls();

// ---- The checks ------------------------------------------------------------------------

struct Data {
    zoz7::samples::Sample_File file;
};

void check_objects(Report& report, Data const& data);
void check_shading(Report& report, Data const& data);
// The lock audit's findings: the count changes (after the object model),
// the destructions and the shading (at the end).
void check_count_changes(Report& report);
void check_lock(Report& report);

// ---- The floating-point state ----------------------------------------------------------

uint32_t mxcsr();
void set_mxcsr(uint32_t value);
uint16_t x87_control();
void set_x87_control(uint16_t value);

// memcmp's answer to "equal?", which this runtime lacks.
inline bool same_bytes(void const* a, void const* b, unsigned size) {
    auto const* x = static_cast<unsigned char const*>(a);
    auto const* y = static_cast<unsigned char const*>(b);
    for (unsigned i = 0; i < size; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

inline uint32_t bits(float x) { return __builtin_bit_cast(uint32_t, x); }
inline uint64_t bits(double x) { return __builtin_bit_cast(uint64_t, x); }

}  // namespace zoz7::check
