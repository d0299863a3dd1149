// Many threads sharing the records of all three materials and their
// textures: copying, assigning, destroying and taking diffuse_texture on one
// side, shading the same records on the other. Afterwards every count is
// back, every object went exactly once, inside the global lock, and every
// shade call gave what the same call gives on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/counted.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"
#include "tests/support/support.h"

namespace {

using stand_in::counters;
using zoz7::test::bits;
using zoz7::test::Bits4;

#if defined(__SANITIZE_THREAD__)
#define ZOZ7_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOZ7_UNDER_TSAN 1
#endif
#endif

constexpr int mutator_threads = 8;
constexpr int shader_threads = 4;
#if defined(ZOZ7_UNDER_TSAN)
// ThreadSanitizer makes each operation some five times slower in CPU time
// (eight seconds for a million here, four times that of CPU); a quarter of
// them still interleaves every pair of operations many thousand times.
constexpr long operations_in_all = 250'000;
#else
constexpr long operations_in_all = 1'000'000;
#endif
constexpr long operations_per_thread = operations_in_all / mutator_threads;
constexpr int pool_size = 6;      // handles of each kind a thread keeps
constexpr int exchange_size = 4;  // handles of each kind the threads pass among themselves
constexpr int texture_capacity = 1 << 15;

// Who was destroyed, how often, and whether inside the global lock.
struct Ledger {
    std::array<std::atomic<int>, texture_capacity> destroyed{};
    std::atomic<int> next_id{0};
    std::atomic<long> outside_lock{0};
};

class Counting_Texture : public OL_Texture_Data {
public:
    Counting_Texture(Ledger& ledger, int id, OL_RGBA texel)
        : ledger_(ledger), id_(id), texel_(texel) {}
    ~Counting_Texture() override {
        ledger_.destroyed[static_cast<std::size_t>(id_)].fetch_add(1);
        if (stand_in::lock_depth() == 0) {
            ledger_.outside_lock.fetch_add(1);
        }
    }

    OL_RGBA lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                   OL_Rendition const*) const override {
        return texel_;
    }

private:
    Ledger& ledger_;
    int id_;
    OL_RGBA texel_;
};

OL_RGBA const texels[] = {{0.25f, 0.5f, 0.75f, 1.0f},
                          {1.0f, 0.5f, 0.25f, 0.5f},
                          {0.5f, 0.5f, 0.5f, 0.75f},
                          {0.125f, 0.25f, 1.0f, 1.0f}};

// A new counted texture in handle, or nothing once the ledger is full.
void new_texture(Ledger& ledger, OL_Texture& handle, OL_RGBA texel) {
    int const id = ledger.next_id.fetch_add(1);
    if (id >= texture_capacity) {
        return;
    }
    auto* texture = new Counting_Texture(ledger, id, texel);
    ASSERT_NE(texture, nullptr);
    zoz7::store(handle, texture);
}

// One handle of each kind per slot, passed between threads whole: taking a
// handle out moves its reference without changing any count.
struct Exchange {
    std::mutex mutex;
    std::array<OL_Material, exchange_size> materials;
    std::array<OL_Texture, exchange_size> textures;
};

template <class Handle>
void swap_with(Exchange& exchange, Handle& mine, Handle& theirs) {
    std::lock_guard<std::mutex> guard(exchange.mutex);
    std::swap(mine.data, theirs.data);
}

// A small generator per thread, so the schedule differs by thread but not by run.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15u + 1u) {}
    std::uint32_t below(std::uint32_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 32) % n;
    }

private:
    std::uint64_t state_;
};

// The shared records of all three materials, textures in every slot, and
// what shading them gives on one thread, with the camera's data made first.
class Threads : public zoz7::test::Host_Test {
protected:
    Threads() {
        // The audit compares every live object at every lock entry: far too
        // slow for a million entries, and ThreadSanitizer watches the counts.
        stand_in::audit_counts(false);

        for (std::size_t i = 0; i < root_textures.size(); ++i) {
            new_texture(*ledger, root_textures[i], texels[i]);
        }
        root_textures[1].data->blend = true;
        root_textures[2].data->modulate = true;
        root_texture_count = ledger->next_id.load();

        auto& b = *static_cast<OL_Basic_Textured_Material_Data*>(basic.data);
        b.texture = root_textures[1];
        b.diffuse_color = {0.5f, 0.25f, 1.0f};

        auto& c = *static_cast<OL_Complex_Material_Data*>(complex.data);
        c.diffuse_color = {0.5f, 0.5f, 0.5f};
        c.ambient_color = {0.25f, 0.25f, 0.25f};
        c.emission_color = {0.125f, 0.0f, 0.0f};

        auto& t = *static_cast<OL_Complex_Textured_Material_Data*>(textured.data);
        std::array<OL_Texture*, 7> const slots{&t.texture,   &t.specular_texture, &t.texture_3,
                                               &t.texture_4, &t.emission_texture, &t.texture_6,
                                               &t.texture_7};
        for (std::size_t i = 0; i < slots.size(); ++i) {
            *slots[i] = root_textures[i % root_textures.size()];
        }
        t.emission_texture_index = 1;
        t.diffuse_color = {1.0f, 0.5f, 0.25f};

        lights.add(stand_in::ambient({0.5f, 0.5f, 0.5f}));
        lights.add(stand_in::directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.6f, 0.8f}));
        scene.set_camera({0.0f, 0.0f, 1.0f});
        scene.set_lights(&lights);
        for (std::size_t m = 0; m < roots.size(); ++m) {
            expected[m] = shade(*roots[m]);
        }
    }

    Bits4 shade(OL_Material const& root) const {
        return bits(root.data->shade(scene.rendition(), &normal, &point, nullptr, parameters.data(),
                                     3, nullptr));
    }

    // The shared records' counts and their textures'.
    std::vector<int> counts() const {
        std::vector<int> c;
        for (OL_Material const* root : roots) {
            c.push_back(root->data->reference_count);
        }
        for (OL_Texture const& texture : root_textures) {
            c.push_back(texture.data->reference_count);
        }
        return c;
    }

    OL_Material_Data const* any_record(Random& random, std::array<OL_Material, pool_size>& mine) {
        std::uint32_t const i = random.below(3 + pool_size);
        return i < 3 ? roots[i]->data : mine[i - 3].data;
    }

    // One thread's share of the operations on handles of its own, made from
    // the shared records, their copies and each other, and passed around.
    void mutate(int seed) {
        Random random(static_cast<std::uint64_t>(seed));
        std::array<OL_Material, pool_size> mine;
        std::array<OL_Texture, pool_size> my_textures;
        for (long done = 0; done < operations_per_thread; ++done) {
            OL_Material& handle = mine[random.below(pool_size)];
            OL_Texture& texture = my_textures[random.below(pool_size)];
            switch (random.below(10)) {
                case 0:  // share a shared record
                    handle = *roots[random.below(3)];
                    break;
                case 1:  // assign one of my handles to another
                    handle = mine[random.below(pool_size)];
                    break;
                case 2:  // let go
                    handle = OL_Material();
                    texture = OL_Texture();
                    break;
                case 3:  // copy a record, shared or mine
                    if (OL_Material_Data const* data = any_record(random, mine)) {
                        OL_Counted* const copied = data->copy();
                        if (copied == nullptr || copied->reference_count != 0) {
                            wrong_copies.fetch_add(1);
                        }
                        zoz7::store(handle, static_cast<OL_Material_Data*>(copied));
                    }
                    break;
                case 4:  // take a record's diffuse texture
                    if (OL_Material_Data const* data = any_record(random, mine)) {
                        texture = data->diffuse_texture();
                    }
                    break;
                case 5:  // hand a record and a texture to whichever thread comes next
                    swap_with(exchange, handle, exchange.materials[random.below(exchange_size)]);
                    swap_with(exchange, texture, exchange.textures[random.below(exchange_size)]);
                    break;
                case 6:  // a new record with textures of its own, set before anyone sees it
                    handle = new_record(random.below(3), texture);
                    break;
                case 7: {  // copy handles by construction, then drop them
                    OL_Material const copy(mine[random.below(pool_size)]);
                    OL_Texture const texture_copy(my_textures[random.below(pool_size)]);
                    handle = copy;
                    break;
                }
                case 8: {  // my texture in a fresh copy of a shared record
                    OL_Material fresh;
                    zoz7::store(fresh, static_cast<OL_Material_Data*>(roots[2]->data->copy()));
                    if (fresh.data != nullptr) {
                        static_cast<OL_Complex_Textured_Material_Data*>(fresh.data)->texture_7 =
                            texture;
                    }
                    handle = fresh;
                    break;
                }
                default:  // assign textures among themselves
                    texture = my_textures[random.below(pool_size)];
                    break;
            }
        }
        operations.fetch_add(operations_per_thread);
        // The last references this thread holds go here, on this thread.
        mine = {};
        my_textures = {};
        mutators_running.fetch_sub(1);
    }

    OL_Material new_record(std::uint32_t kind, OL_Texture const& texture) {
        if (kind == 0) {
            OL_Basic_Textured_Material made;
            new_texture(*ledger, static_cast<OL_Basic_Textured_Material_Data*>(made.data)->texture,
                        texels[0]);
            return made;
        }
        if (kind == 1) {
            return OL_Complex_Material();
        }
        OL_Complex_Textured_Material made;
        auto* d = static_cast<OL_Complex_Textured_Material_Data*>(made.data);
        new_texture(*ledger, d->texture_6, texels[3]);
        d->texture = d->texture_6;
        d->specular_texture = texture;
        return made;
    }

    // Shades the shared records until every mutator is done.
    void shade_on(int seed) {
        Random random(static_cast<std::uint64_t>(1000 + seed));
        long done = 0;
        while (mutators_running.load() > 0 || done < 1000) {
            std::uint32_t const m = random.below(3);
            if (shade(*roots[m]) != expected[m]) {
                wrong_shades.fetch_add(1);
            }
            ++done;
        }
        shades.fetch_add(done);
    }

    stand_in::Counters const before = counters();
    std::unique_ptr<Ledger> ledger = std::make_unique<Ledger>();  // outlives every texture
    std::array<OL_Texture, 4> root_textures;
    int root_texture_count = 0;
    OL_Basic_Textured_Material basic;
    OL_Complex_Material complex;
    OL_Complex_Textured_Material textured;
    std::array<OL_Material*, 3> const roots{&basic, &complex, &textured};

    stand_in::Light_List lights;
    stand_in::Scene scene;
    OL_Vector const normal{0.0f, 0.0f, 1.0f};
    OL_Point const point{1.0f, 2.0f, 3.0f};
    std::array<OL_Parameter, 3> const parameters{};
    std::array<Bits4, 3> expected{};

    Exchange exchange;
    std::atomic<long> operations{0};
    std::atomic<long> shades{0};
    std::atomic<long> wrong_shades{0};
    std::atomic<long> wrong_copies{0};
    std::atomic<int> mutators_running{mutator_threads};
};

TEST_F(Threads, SharingRecordsAndTexturesKeepsEveryCountAndDeletesEachObjectOnce) {
    std::vector<int> const counts_at_start = counts();
    long const live_at_start = counters().live_objects;

    std::vector<std::thread> threads;
    for (int i = 0; i < shader_threads; ++i) {
        threads.emplace_back([this, i] { shade_on(i); });
    }
    for (int i = 0; i < mutator_threads; ++i) {
        threads.emplace_back([this, i] { mutate(i); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    exchange.materials = {};
    exchange.textures = {};

    EXPECT_EQ(operations.load(), operations_per_thread * mutator_threads);
    EXPECT_GT(shades.load(), 0);
    EXPECT_EQ(wrong_shades.load(), 0) << "a shade call gave another result than on one thread";
    EXPECT_EQ(wrong_copies.load(), 0) << "a copy with memory to spare was null or counted";
    EXPECT_EQ(counts(), counts_at_start);
    EXPECT_EQ(counters().live_objects, live_at_start)
        << "only the shared records, their textures, the lights and the camera's data are left";

    // Every texture the run made went exactly once; the shared records still
    // hold theirs.
    int const made = std::min(ledger->next_id.load(), texture_capacity);
    EXPECT_GT(made, root_texture_count) << "the run made textures of its own";
    long twice = 0;
    long never = 0;
    for (int id = 0; id < made; ++id) {
        int const destroyed = ledger->destroyed[static_cast<std::size_t>(id)].load();
        if (id < root_texture_count) {
            twice += destroyed != 0;
        } else {
            twice += destroyed > 1;
            never += destroyed == 0;
        }
    }
    EXPECT_EQ(twice, 0) << "textures destroyed more than once, or while still held";
    EXPECT_EQ(never, 0) << "textures never destroyed";

    // The shared records go, and with them the last references to their textures.
    OL_Material const empty;
    for (OL_Material* root : roots) {
        *root = empty;
    }
    root_textures = {};
    for (int id = 0; id < root_texture_count; ++id) {
        EXPECT_EQ(ledger->destroyed[static_cast<std::size_t>(id)].load(), 1) << "texture " << id;
    }
    EXPECT_EQ(ledger->outside_lock.load(), 0) << "textures destroyed outside the global lock";
    stand_in::Counters const after = counters();
    EXPECT_EQ(after.destroyed_outside_lock, before.destroyed_outside_lock);
    // The two lights and the camera's data are all that is left.
    EXPECT_EQ(after.live_objects - before.live_objects, 3) << "records or textures left";
    EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees + 3)
        << "memory not given back";
    EXPECT_EQ(after.failed_allocations, before.failed_allocations);
}

}  // namespace
