/*
 * Checks how the camera's view vector is read in single and in double precision: which data a
 * query creates on a camera that has none yet, and how a vector held in one precision reaches a
 * caller who asks for the other. Tests compare raw bits where the sign of zero or a NaN payload
 * matters.
 */
#include "core/camera.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using zoz7::test::bits;
using zoz7::test::bits3;

class Camera_Query : public zoz7::test::Host_Test {};

TEST_F(Camera_Query, CreatesSinglePrecisionDataOnFirstUse) {
    stand_in::Scene scene;
    // The two precisions hold different values, so a 9 in the result would show that the double
    // data was read.
    scene.set_pending_camera({0.25f, -0.0f, 3.0f}, {9.0, 9.0, 9.0});
    OL_Camera& camera = scene.camera();
    EXPECT_EQ(camera.precision(), OL_Precision::none);

    stand_in::Call_Log log;
    OL_Vector v;
    {
        stand_in::Recording recording(log);
        v = camera.camera_vector();
    }
    EXPECT_EQ(bits(v), bits3(0.25f, -0.0f, 3.0f));
    EXPECT_EQ(camera.precision(), OL_Precision::single_precision);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].kind, stand_in::Call::Kind::allocate);
    EXPECT_EQ(log.calls[0].precision, OL_Precision::single_precision);

    // The data stays: a second query allocates nothing.
    stand_in::Recording recording(log);
    camera.camera_vector();
    // The log is not cleared in between, so this 1 is still the allocation recorded above.
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(Camera_Query, RoundsADoublePrecisionVector) {
    stand_in::Scene scene;
    scene.set_camera(OL_Precision::double_precision, {7.0f, 7.0f, 7.0f}, {0.1, 0.2, 0.3});
    EXPECT_EQ(bits(scene.camera().camera_vector()), bits3(0.1f, 0.2f, 0.3f));
}

TEST_F(Camera_Query, HandsOutTheSingleVectorBitForBit) {
    stand_in::Scene scene;
    // Arithmetic on this signalling NaN could set its quiet bit, and flushing subnormals would
    // turn 1e-45f into 0, so only a plain copy is sure to pass.
    OL_Vector const stored{zoz7::test::float_from_bits(0x7fa00001), -0.0f, 1e-45f};
    scene.set_camera(OL_Precision::single_precision, stored, {1.0, 2.0, 3.0});
    EXPECT_EQ(bits(scene.camera().camera_vector()), bits(stored));
}

TEST_F(Camera_Query, WidensASingleVectorExactlyForTheDoubleQuery) {
    stand_in::Scene scene;
    scene.set_camera(OL_Precision::single_precision, {0.1f, -2.5f, 0x1p-149f}, {9.0, 9.0, 9.0});
    OL_Point_D const v = scene.camera().camera_vector_d();
    // Widening keeps the float's own value, about 0.10000000149, which is not the double 0.1.
    EXPECT_EQ(v.x, static_cast<double>(0.1f));
    EXPECT_EQ(v.y, -2.5);
    EXPECT_EQ(v.z, 0x1p-149);
}

TEST_F(Camera_Query, DoubleQueryCreatesDoublePrecisionData) {
    stand_in::Scene scene;
    scene.set_pending_camera({1.0f, 1.0f, 1.0f}, {0.1, 0.2, 0.3});
    OL_Point_D const v = scene.camera().camera_vector_d();
    EXPECT_EQ(scene.camera().precision(), OL_Precision::double_precision);
    EXPECT_EQ(v.x, 0.1);
    EXPECT_EQ(v.z, 0.3);
}

}  // namespace
