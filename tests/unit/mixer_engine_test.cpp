// The mixing engine, buffer by buffer, against a frame-by-frame model written straight from
// the mixing rules (mixer_model.h), and against values worked out by hand for the cases that
// matter most.
#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "mixer/engine.h"
#include "mixer/mix_kernels.h"
#include "mixer_model.h"

namespace {

using mixer::engine;
using mixer::sound_data;
using mixer::stereo_volume;
using mixer_model::model;
using mixer_model::model_channel;

constexpr uint32_t F = 256;

// A sound whose frames are given as {left, right} pairs.
struct test_sound {
    std::vector<int16_t> samples;
    sound_data data;
    explicit test_sound(std::vector<int16_t> s) : samples(std::move(s)), data{uint32_t(samples.size() / 2), samples.data()} {}
};

std::unique_ptr<test_sound> make_sound(uint32_t frames, int16_t left, int16_t right)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return std::make_unique<test_sound>(std::move(s));
}

// A ramp that makes every frame distinct.
std::unique_ptr<test_sound> make_ramp(uint32_t frames)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(int16_t(1000 + i % 20000));
        s.push_back(int16_t(-1000 - i % 20000));
    }
    return std::make_unique<test_sound>(std::move(s));
}

std::vector<int16_t> mix(engine& e, uint32_t frames = F)
{
    std::vector<int16_t> out(2 * frames, 12345);
    e.mix(out.data(), frames);
    return out;
}

// --- hand-checked behaviour ----------------------------------------------------------------

TEST(MixerEngine, PlaysAtTheGivenVolumesTruncatingTowardZero)
{
    engine e;
    auto s = make_sound(F, 1001, -1001);
    ASSERT_EQ(0, e.play(&s->data, {0.5f, 1.0f}, 1));
    ASSERT_EQ(1, e.play(&s->data, {-1.0f, 0.0f}, 1)); // channel 0 still plays
    auto out = mix(e);
    EXPECT_EQ(-501, out[0]); // trunc(0 + 500.5), then trunc(500 - 1001)
    EXPECT_EQ(-1001, out[1]);
    EXPECT_EQ(0, e.play(&s->data, {1, 1}, 1)); // both ended with the buffer
}

TEST(MixerEngine, TruncatesTheRunningSumNotEachProduct)
{
    engine e;
    auto a = make_sound(4, 5, 5);
    auto b = make_sound(4, -5, -5);
    e.play(&a->data, {1.0f, 1.0f}, 1);
    e.play(&b->data, {0.5f, 0.5f}, 1);
    auto out = mix(e, 4);
    EXPECT_EQ(2, out[0]); // trunc(5 - 2.5), not 5 + trunc(-2.5)
}

TEST(MixerEngine, FadeFollowsTheLineFrameByFrame)
{
    engine e;
    auto s = make_sound(4 * F, 10000, -10000);
    ASSERT_EQ(0, e.play(&s->data, {1.0f, 1.0f}, 1));
    mix(e);
    const int32_t n = 300;
    ASSERT_EQ(mixer::fade_result::requested, e.fade_to(0, n, {0.0f, 2.0f}, std::chrono::seconds(0)));
    auto first = mix(e);
    auto second = mix(e);
    std::vector<int16_t> out(first);
    out.insert(out.end(), second.begin(), second.end());
    for (int k = 0; k < 2 * int(F); ++k) {
        // frame k of the fade: t = k / n, clamped at the end
        float t = k >= n ? 1.0f : float(1.0 - double(n - k) / n);
        float left = float(double(t) * 0.0 + (1.0 - t) * 1.0);
        float right = float(double(t) * 2.0 + (1.0 - t) * 1.0);
        ASSERT_EQ(int16_t(int32_t(10000.0 * double(left))), out[2 * k]) << k;
        ASSERT_EQ(int16_t(std::max(-32768, int32_t(-10000.0 * right))), out[2 * k + 1]) << k;
    }
    EXPECT_EQ(0, out[2 * 300]);
    EXPECT_EQ(-20000, out[2 * 300 + 1]);
}

TEST(MixerEngine, ReplacedFadeContinuesFromTheVolumeReached)
{
    engine e;
    auto s = make_sound(8 * F, 20000, 20000);
    e.play(&s->data, {1.0f, 1.0f}, 0);
    mix(e);
    e.fade_to(0, 4 * F, {0.0f, 0.0f}, std::chrono::seconds(0));
    mix(e);
    mix(e); // half way: the volume is now 0.5
    e.fade_to(0, 2 * F, {1.0f, 1.0f}, std::chrono::seconds(0));
    auto out = mix(e);
    EXPECT_EQ(10000, out[0]);
    EXPECT_EQ(int16_t(20000 * float(0.5 + 0.5 * (1.0f / 512))), out[2]);
    mix(e);
    EXPECT_EQ(20000, mix(e)[0]);
}

TEST(MixerEngine, SecondFadeWaitsForTheFirstToBeTaken)
{
    engine e;
    auto s = make_sound(F, 1, 1);
    e.play(&s->data, {1.0f, 1.0f}, 0);
    // play's own request is still pending: without an audio thread the wait gives up.
    EXPECT_EQ(mixer::fade_result::timed_out, e.fade_to(0, 10, {0, 0}, std::chrono::milliseconds(5)));
    mix(e);
    EXPECT_EQ(mixer::fade_result::requested, e.fade_to(0, 10, {0, 0}, std::chrono::milliseconds(5)));
    EXPECT_EQ(mixer::fade_result::channel_free, e.fade_to(5, 10, {0, 0}, std::chrono::milliseconds(5)));
}

TEST(MixerEngine, SaturatesOncePerSampleAfterAllChannels)
{
    engine e;
    auto high = make_sound(F, 32767, -32768);
    e.play(&high->data, {1, 1}, 1);
    e.play(&high->data, {1, 1}, 1);
    auto out = mix(e);
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(-32768, out[1]);

    // Over the limit and back: the third channel brings the sum into range again.
    e.play(&high->data, {1, 1}, 1);
    e.play(&high->data, {1, 1}, 1);
    e.play(&high->data, {-1.5f, -1.5f}, 1);
    out = mix(e);
    EXPECT_EQ(16383, out[0]); // 65534 - 49150.5 truncated
}

TEST(MixerEngine, HugeAndNonNumericVolumesSaturate)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        stereo_volume v;
        int16_t left, right;
    } cases[] = {
        {{1e30f, -1e30f}, 32767, -32768},
        {{inf, -inf}, 32767, -32768},
        {{nan, 70000.0f}, 100, 32767}, // a NaN channel adds nothing
    };
    for (auto& c : cases) {
        engine e;
        auto quiet = make_sound(F, 100, 0);
        auto s = make_sound(F, 1000, 1000);
        for (int i = 0; i < 40; ++i)
            e.play(&s->data, c.v, 1);
        e.play(&quiet->data, {1, 1}, 1);
        auto out = mix(e);
        EXPECT_EQ(c.left, out[0]);
        EXPECT_EQ(c.right, out[1]);
    }
}

TEST(MixerEngine, PlayCounts)
{
    auto s = make_sound(100, 7, 7);
    for (int32_t loops : {1, 3, 0, -1}) {
        engine e;
        ASSERT_EQ(0, e.play(&s->data, {1, 1}, loops));
        int buffers = 0;
        while (e.is_active(0) && buffers < 10) {
            auto out = mix(e);
            // one repetition a buffer: the sound's 100 frames, then silence to the end
            EXPECT_EQ(7, out[198]);
            EXPECT_EQ(0, out[200]);
            ++buffers;
        }
        EXPECT_EQ(loops > 0 ? loops : 10, buffers) << loops;
    }
}

TEST(MixerEngine, SoundOfNoFramesHoldsItsChannelForItsBuffers)
{
    sound_data empty{0, nullptr};
    engine e;
    e.play(&empty, {1, 1}, 2);
    e.play(&empty, {1, 1}, 0);
    mix(e);
    EXPECT_TRUE(e.is_active(0));
    mix(e);
    EXPECT_FALSE(e.is_active(0));
    EXPECT_TRUE(e.is_active(1));
    EXPECT_EQ(0, e.play(&empty, {1, 1}, 1));
    // Taking requests between buffers (as the file output does between game frames, as often
    // as time allows) counts no play: when the channel frees must not depend on the clock.
    for (int i = 0; i < 3; ++i)
        e.take_requests();
    EXPECT_TRUE(e.is_active(0));
    mix(e);
    EXPECT_FALSE(e.is_active(0));
}

TEST(MixerEngine, ChannelsAreTakenLowestFirstAndNeverTakenOver)
{
    engine e;
    auto s = make_sound(10, 1, 1);
    for (int i = 0; i < mixer::channel_count; ++i)
        ASSERT_EQ(i, e.play(&s->data, {1, 1}, 0));
    EXPECT_EQ(-1, e.play(&s->data, {1, 1}, 1));
    e.stop(40);
    e.stop(7);
    EXPECT_EQ(7, e.play(&s->data, {1, 1}, 1));
    EXPECT_EQ(63, mix(e)[0]);
}

TEST(MixerEngine, StopTakesEffectAtTheNextBufferAndRestartBeginsAfresh)
{
    engine e;
    auto a = make_ramp(1000);
    auto b = make_sound(1000, 3, 3);
    e.play(&a->data, {1, 1}, 2);
    mix(e);
    e.stop(0);
    EXPECT_EQ(0, e.play(&b->data, {1, 1}, 1));
    auto out = mix(e);
    EXPECT_EQ(3, out[0]);
    auto state = e.inspect(0);
    EXPECT_EQ(F, state.position);
    EXPECT_EQ(1, state.loops);
}

// Several requests to one channel between two buffers: the buffer sees them as if made one
// after the other. A start replaces everything asked before it, the fade included; a fade must
// wait until the start has been taken.
TEST(MixerEngine, RequestsBetweenTwoBuffersActInTheirOrder)
{
    auto a = make_sound(4 * F, 1000, 1000);
    auto b = make_sound(4 * F, 3000, 3000);
    using std::chrono::seconds;
    struct {
        const char* name;
        void (*requests)(engine&, const sound_data*, const sound_data*);
        int16_t first_sample; // of the next buffer
        bool active;
        uint32_t position; // after it: a start begins at frame 0
    } cases[] = {
        {"fade, stop", [](engine& e, const sound_data*, const sound_data*) {
             e.fade_to(0, 0, {0.5f, 0.5f}, seconds(0));
             e.stop(0);
         }, 0, false, 0},
        {"fade, stop, start", [](engine& e, const sound_data*, const sound_data* b) {
             e.fade_to(0, 0, {0.5f, 0.5f}, seconds(0));
             e.stop(0);
             e.play(b, {2, 2}, 1);
         }, 6000, true, F},
        {"stop, start, stop, start", [](engine& e, const sound_data* a, const sound_data* b) {
             e.stop(0);
             e.play(b, {1, 1}, 1);
             e.stop(0);
             e.play(a, {0.25f, 0.25f}, 1);
         }, 250, true, F},
        {"start, then fade", [](engine& e, const sound_data* a, const sound_data*) {
             e.stop(0);
             e.play(a, {1, 1}, 1);
             EXPECT_EQ(mixer::fade_result::timed_out, e.fade_to(0, 0, {0, 0}, seconds(0)));
         }, 1000, true, F},
        {"fade, fade", [](engine& e, const sound_data*, const sound_data*) {
             e.fade_to(0, 0, {0.5f, 0.5f}, seconds(0));
             EXPECT_EQ(mixer::fade_result::timed_out, e.fade_to(0, 0, {0, 0}, seconds(0)));
         }, 500, true, 2 * F},
    };
    for (auto& c : cases) {
        engine e;
        ASSERT_EQ(0, e.play(&a->data, {1, 1}, 0));
        mix(e);
        c.requests(e, &a->data, &b->data);
        EXPECT_EQ(c.first_sample, mix(e)[0]) << c.name;
        EXPECT_EQ(c.active, e.is_active(0)) << c.name;
        if (c.active) {
            EXPECT_EQ(c.position, e.inspect(0).position) << c.name;
        }
    }
}

// --- everything at once, against the model -------------------------------------------------

class MixerEngineKernels : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (mixer::kernels::use_avx2(GetParam()) != GetParam())
            GTEST_SKIP() << "no AVX2 here";
    }
    void TearDown() override { mixer::kernels::use_avx2(true); }
};

INSTANTIATE_TEST_SUITE_P(Avx2, MixerEngineKernels, ::testing::Bool());

TEST_P(MixerEngineKernels, MatchFrameByFrameModel)
{
    std::mt19937 rng(7);
    std::vector<std::unique_ptr<test_sound>> sounds;
    for (uint32_t frames : {0u, 1u, 100u, 255u, 256u, 257u, 700u, 3000u}) {
        std::vector<int16_t> s(2 * frames);
        for (auto& v : s)
            v = int16_t(rng() % 4 == 0 ? (rng() % 2 ? 32767 : -32768) : int(rng() % 65536) - 32768);
        sounds.push_back(std::make_unique<test_sound>(std::move(s)));
    }
    const float volumes[] = {0.0f, 1.0f, 0.5f, 0.3333333f, 1.75f, -1.0f, -0.25f, 3.0f, 100.0f, 1e30f,
                             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    auto volume = [&] { return volumes[rng() % (rng() % 8 == 0 ? std::size(volumes) : 8)]; };

    engine e;
    model m;
    for (int buffer = 0; buffer < 3000; ++buffer) {
        for (int op = rng() % 6; op > 0; --op) {
            int ch = int(rng() % mixer::channel_count);
            switch (rng() % 3) {
            case 0: {
                const sound_data* s = &sounds[rng() % sounds.size()]->data;
                stereo_volume v{volume(), volume()};
                int32_t loops = int32_t(rng() % 5) - 1;
                ASSERT_EQ(m.play(s, v, loops), e.play(s, v, loops));
                break;
            }
            case 1: {
                int32_t frames = int32_t(rng() % 3 == 0 ? 0 : rng() % 2000);
                stereo_volume v{volume(), volume()};
                auto result = e.fade_to(ch, frames, v, std::chrono::seconds(0));
                model_channel& c = m.ch[ch];
                if (!c.sound) {
                    ASSERT_EQ(mixer::fade_result::channel_free, result);
                } else if (c.request_frames >= 0) {
                    ASSERT_EQ(mixer::fade_result::timed_out, result);
                } else {
                    ASSERT_EQ(mixer::fade_result::requested, result);
                    c.request = v;
                    c.request_frames = frames;
                }
                break;
            }
            default:
                e.stop(ch);
                m.ch[ch].sound = nullptr;
            }
        }
        uint32_t frames = rng() % 10 == 0 ? 1 + rng() % F : F;
        ASSERT_EQ(m.mix(frames), mix(e, frames)) << "buffer " << buffer;
    }
}

#if defined(__x86_64__)
// Whether the upper halves of the YMM registers hold state (XINUSE bit 2, read with XGETBV 1):
// while they do, the SSE code that runs next on the thread is several times slower. Returns
// -1 where the processor cannot tell.
int upper_ymm_in_use()
{
    unsigned a, b, c, d;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2)))
        return -1;
    unsigned lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
}

TEST(MixerKernels, LeaveTheUpperHalvesOfTheVectorRegistersClean)
{
    if (!mixer::kernels::use_avx2(true) || upper_ymm_in_use() < 0)
        GTEST_SKIP() << "no AVX2, or no XGETBV 1, here";
    std::vector<int16_t> samples(2 * F, 100);
    std::vector<double> acc(2 * F, 0.0);
    for (uint32_t n : {0u, 3u, 4u, 7u, F}) {
        mixer::kernels::fade(acc.data(), samples.data(), n, 100, 200, {0.f, 0.f}, {1.f, 1.f});
        EXPECT_EQ(0, upper_ymm_in_use()) << "fade of " << n << " frames";
        mixer::kernels::constant(acc.data(), samples.data(), n, 0.5f, 0.25f);
        EXPECT_EQ(0, upper_ymm_in_use()) << "constant volume, " << n << " frames";
    }
}
#endif

TEST(MixerEngine, DurationsConvertToFramesWithoutOverflow)
{
    EXPECT_EQ(44100, mixer::seconds_to_frames(1.0f));
    EXPECT_EQ(14700, mixer::seconds_to_frames(1.0f / 3)); // 14700.0004 in single precision
    EXPECT_EQ(INT32_MAX, mixer::seconds_to_frames(1e9f));
    EXPECT_EQ(INT32_MAX, mixer::seconds_to_frames(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0, mixer::seconds_to_frames(-0.0f)); // what a tiny negative duration rounds to
}

} // namespace
