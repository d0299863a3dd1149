#include "tools/preview/render/mesh_trace.h"

#include <embree3/rtcore.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/preview/scene/mesh.h"

namespace zoz7::preview {

struct Mesh_Tracer::Handles {
    RTCScene scene = nullptr;
    ~Handles() {
        if (scene != nullptr) rtcReleaseScene(scene);
    }
};

namespace {

[[noreturn]] void embree_failed(RTCError e, char const* what) {
    throw std::runtime_error(std::string("Embree cannot ") + what + " (error " +
                             std::to_string(static_cast<int>(e)) + ")");
}

[[noreturn]] void embree_failed(RTCDevice device, char const* what) {
    embree_failed(rtcGetDeviceError(device), what);
}

// The threads that can run at once: those the scheduler lets the process
// use, which Embree's tasking system counts too.
int cores() {
    int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        n = std::min(n, CPU_COUNT(&allowed));
    }
#endif
    return n;
}

// The process's one Embree device. Left to itself Embree builds a scene's
// hierarchy on threads of its tasking system's own, a second pool beside
// the process's, and of a size no --threads sets. This device is made with
// a seat in its task arena for every thread that may join a build
// (rtcJoinCommitScene) and no room for threads of the tasking system's
// own, so a build runs on the threads that join it, the pool's, alone.
// A thread that finds every seat taken would have the arena make a thread
// to run its part, so a joining thread first waits here for a seat (when
// builds of several pictures run at once). One device for every scene, as
// Embree makes each device's arena for as many threads as the device that
// asked for the most.
class Build_Device {
public:
    static Build_Device& instance() {
        // Never released, as the pool is not: a picture may still be made
        // in a thread that outlives main's statics.
        static Build_Device* const device = new Build_Device();
        return *device;
    }

    RTCDevice handle() const {
        if (handle_ == nullptr) embree_failed(error_, "make its device");
        return handle_;
    }

    // The most threads that can take part in one build.
    int seats() const { return seats_; }

    // Joins the build of scene, or returns at once once it is built; throws
    // what Embree reports to this thread.
    void join(RTCScene scene) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            free_.wait(lock, [this] { return taken_ < seats_; });
            ++taken_;
        }
        rtcGetDeviceError(handle_);  // this thread's error code holds its first error
        rtcJoinCommitScene(scene);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --taken_;
        }
        free_.notify_one();
        RTCError const e = rtcGetDeviceError(handle_);
        if (e != RTC_ERROR_NONE) embree_failed(e, "build the meshes' hierarchy");
    }

private:
    Build_Device() : seats_(cores()) {
        std::string const config =
            "threads=" + std::to_string(seats_) + ",user_threads=" + std::to_string(seats_);
        handle_ = rtcNewDevice(config.c_str());
        if (handle_ == nullptr) error_ = rtcGetDeviceError(nullptr);
    }

    RTCDevice handle_ = nullptr;
    RTCError error_ = RTC_ERROR_NONE;  // why it could not be made
    int const seats_;
    std::mutex mutex_;
    std::condition_variable free_;  // a seat came free
    int taken_ = 0;
};

}  // namespace

Mesh_Tracer::Mesh_Tracer(std::vector<Object_Setup> const& objects, int threads, Priority priority) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].kind == Object_Setup::Kind::mesh) {
            meshes_.push_back(objects[i].mesh);
            objects_.push_back(i);
        }
    }
    if (meshes_.empty()) return;

    // The bounds, to start each ray beyond every triangle.
    Vec3 low{}, high{};
    bool first = true;
    for (auto const& mesh : meshes_) {
        for (Mesh_Triangle const& t : mesh->triangles) {
            for (Vec3 const& c : t.corners) {
                low = first ? c
                            : Vec3{std::fmin(low.x, c.x), std::fmin(low.y, c.y),
                                   std::fmin(low.z, c.z)};
                high = first ? c
                             : Vec3{std::fmax(high.x, c.x), std::fmax(high.y, c.y),
                                    std::fmax(high.z, c.z)};
                first = false;
            }
        }
    }
    center_ = (low + high) * 0.5;
    Vec3 const half = high - center_;
    radius_ = std::sqrt(dot(half, half));

    Build_Device& build = Build_Device::instance();
    RTCDevice const device = build.handle();
    auto handles = std::make_unique<Handles>();
    handles->scene = rtcNewScene(device);
    if (handles->scene == nullptr) embree_failed(device, "make a scene");
    for (auto const& mesh : meshes_) {
        RTCGeometry const g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        if (g == nullptr) embree_failed(device, "make a geometry");
        std::size_t const n = mesh->triangles.size();
        auto* const v = static_cast<float*>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * n));
        auto* const index = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
        if (v == nullptr || index == nullptr) {
            rtcReleaseGeometry(g);
            embree_failed(device, "hold a mesh's triangles");
        }
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t c = 0; c < 3; ++c) {
                Vec3 const& p = mesh->triangles[k].corners[c];
                float* const out = v + 9 * k + 3 * c;
                out[0] = static_cast<float>(p.x);
                out[1] = static_cast<float>(p.y);
                out[2] = static_cast<float>(p.z);
                index[3 * k + c] = static_cast<unsigned>(3 * k + c);
            }
        }
        rtcCommitGeometry(g);
        rtcAttachGeometry(handles->scene, g);  // the scene holds it from here
        rtcReleaseGeometry(g);
    }
    // Every thread that takes a task joins the one build; one that comes
    // once it is done returns at once. The rays wait for every joiner.
    int const joiners = threads == 0 ? build.seats() : std::clamp(threads, 1, build.seats());
    parallel_for(static_cast<std::size_t>(joiners), joiners, priority,
                 [&](std::size_t) { build.join(handles->scene); });
    handles_ = handles.release();
}

Mesh_Tracer::~Mesh_Tracer() { delete handles_; }

std::optional<Mesh_Hit> Mesh_Tracer::trace(Vec3 origin, Vec3 toward) const {
    if (handles_ == nullptr) return std::nullopt;
    // From beyond every triangle on the viewer's side, back along the line.
    double const start = dot(center_ - origin, toward) + radius_ * 1.001 + 1e-6;
    Vec3 const from = origin + toward * start;
    // A line that passes the bounding sphere by misses every triangle; one
    // from far away would be no ray Embree takes.
    Vec3 const off = from - center_;
    if (!(dot(off, off) <= 4.0 * radius_ * radius_ * 1.001 + 1e-6)) return std::nullopt;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = static_cast<float>(from.x);
    rh.ray.org_y = static_cast<float>(from.y);
    rh.ray.org_z = static_cast<float>(from.z);
    rh.ray.dir_x = static_cast<float>(-toward.x);
    rh.ray.dir_y = static_cast<float>(-toward.y);
    rh.ray.dir_z = static_cast<float>(-toward.z);
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = ~0u;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(handles_->scene, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return std::nullopt;

    Mesh_Hit hit;
    hit.object = objects_[rh.hit.geomID];
    hit.triangle = rh.hit.primID;
    Mesh_Triangle const& tri = meshes_[rh.hit.geomID]->triangles[hit.triangle];
    // The line against the triangle's plane, in double: Cramer's rule on
    // origin + t toward = c0 + b1 (c1 - c0) + b2 (c2 - c0).
    Vec3 const e1 = tri.corners[1] - tri.corners[0];
    Vec3 const e2 = tri.corners[2] - tri.corners[0];
    Vec3 const p = cross(toward, e2);
    double const det = dot(e1, p);
    if (det == 0.0) {
        // Edge-on to the view in double, though not quite in single: where
        // Embree saw it, with its own coordinates.
        hit.t = start - static_cast<double>(rh.ray.tfar);
        hit.b1 = static_cast<double>(rh.hit.u);
        hit.b2 = static_cast<double>(rh.hit.v);
        return hit;
    }
    Vec3 const s = origin - tri.corners[0];
    Vec3 const q = cross(s, e1);
    hit.b1 = dot(s, p) / det;
    hit.b2 = dot(toward, q) / det;
    hit.t = dot(e2, q) / det;
    return hit;
}

}  // namespace zoz7::preview
