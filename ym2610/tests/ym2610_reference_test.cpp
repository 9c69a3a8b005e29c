// The chip against reference renders of the shared register streams: level
// per half second, spectrum, and for FM and ADPCM the waveform itself.
#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "testing/testdata.h"
#include "ym2610/tools/ym_stream.h"

namespace {

// Must not exceed FFT_SIZE: spectrum() copies this many samples into its buffer without a check.
// The 4990 entries left over stay zero.
constexpr size_t WINDOW = 27778;          // half a second of records
// The bit reversal and the doubling passes in spectrum() only work for a power of two.
constexpr size_t FFT_SIZE = 32768;
constexpr double LEVEL_DB = 1.5;
constexpr double SILENT_RMS = 16;         // below this a window holds nothing to compare
constexpr double SPECTRUM_MEAN_MIN = 0.98;
// Looser than the mean's limit, so one window may differ a little more as long as the average over
// the windows stays high.
constexpr double SPECTRUM_WINDOW_MIN = 0.95;
constexpr double WAVEFORM_ERROR_MAX = 0.2;

// The interleaved stereo samples of a 16-bit PCM WAV file, or empty.
std::vector<int16_t> read_wav(const std::string& path)
{
    std::vector<int16_t> pcm;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return pcm;
    uint8_t h[12];
    if (fread(h, 1, 12, f) == 12 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVE", 4) == 0) {
        uint8_t chunk[8];
        while (fread(chunk, 1, 8, f) == 8) {
            // Sizes are little-endian. The top byte is widened to unsigned first, since shifting
            // it as an int could run into the sign bit.
            uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | (uint32_t)chunk[7] << 24;
            if (memcmp(chunk, "data", 4) != 0) {
                // RIFF pads chunks to an even length and leaves the pad byte out of the size: a
                // chunk of 5 bytes is skipped as 6.
                fseek(f, (long)(size + (size & 1)), SEEK_CUR);
                continue;
            }
            pcm.resize(size / 2);
            // A truncated data chunk gives an empty result rather than a partly filled one, so the
            // caller's size check catches it.
            if (fread(pcm.data(), 2, pcm.size(), f) != pcm.size()) pcm.clear();
            break;
        }
    }
    fclose(f);
    return pcm;
}

// Magnitude spectrum of one channel's window, zero-padded (radix-2 FFT).
std::vector<double> spectrum(const std::vector<int16_t>& pcm, size_t first, size_t count, int side)
{
    std::vector<std::complex<double>> x(FFT_SIZE);
    for (size_t i = 0; i < count; i++) x[i] = pcm[(first + i) * 2 + side];
    // Bit-reversal reordering: j counts up with its carry running from the top bit down, so i = 1,
    // 2, 3 pairs with j = 16384, 8192, 24576. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < FFT_SIZE; i++) {
        size_t bit = FFT_SIZE >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, in place.
    // wk steps through the powers of w, so no sine is computed in the inner loop.
    for (size_t len = 2; len <= FFT_SIZE; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / (double)len);
        for (size_t i = 0; i < FFT_SIZE; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; k++) {
                std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                wk *= w;
            }
        }
    }
    // Real input gives a mirrored spectrum, so bins 0 to FFT_SIZE / 2 hold all the magnitudes.
    std::vector<double> mag(FFT_SIZE / 2 + 1);
    for (size_t i = 0; i < mag.size(); i++) mag[i] = std::abs(x[i]);
    return mag;
}

double cosine(const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // Overall gain cancels out, so this compares spectral shape only and level needs its own
    // check. Two all-zero spectra count as equal, one against a non-zero one as unlike, and
    // neither divides by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : (aa == bb ? 1.0 : 0.0);
}

double rms(const std::vector<int16_t>& pcm, size_t first, size_t count, int side)
{
    double sum = 0;
    for (size_t i = first; i < first + count; i++) sum += (double)pcm[i * 2 + side] * pcm[i * 2 + side];
    return std::sqrt(sum / (double)count);
}

// RMS of (ours - reference) over RMS of the reference, both sides, with ours
// shifted by lag records (positive: ours later).
double waveform_error(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, size_t n, int lag)
{
    double diff = 0, energy = 0;
    // The first and last records are left out so that i + lag stays inside the data for a lag of
    // -1 to 1. A larger lag would need a wider margin.
    for (size_t i = 1; i + 1 < n; i++) {
        for (int side = 0; side < 2; side++) {
            double r = ref[i * 2 + side];
            double d = ours[(i + lag) * 2 + side] - r;
            diff += d * d;
            energy += r * r;
        }
    }
    return std::sqrt(diff / energy);
}

struct reference_case {
    const char* name;
    bool waveform;  // the SSG's square waves start at a phase of our choosing
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const reference_case& c, std::ostream* os)
{
    *os << c.name;
}

}  // namespace

class ym2610_reference : public ::testing::TestWithParam<reference_case> {};

TEST_P(ym2610_reference, matches_the_reference_render)
{
    TESTDATA_OR_SKIP(testdata_path("ym2610"));
    std::string base = testdata_path("ym2610/") + GetParam().name;
    ym_stream stream;
    ASSERT_EQ(ym_stream_load((base + ".ymst").c_str(), &stream), 0);
    std::vector<int16_t> ours((size_t)stream.records * 2);
    ym_stream_render(&stream, ours.data());
    ym_stream_free(&stream);
    std::vector<int16_t> ref = read_wav(base + ".ref.wav");
    // A missing or unreadable WAV comes back empty and stops here. The indexing below relies on
    // both renders having the same length.
    ASSERT_EQ(ref.size(), ours.size()) << base << ".ref.wav";
    size_t n = ours.size() / 2;

    double spectrum_sum = 0;
    int spectrum_windows = 0;
    // Only whole windows are compared: with 60000 records they start at 0 and 27778, and the last
    // 4444 count only in the waveform error and the overall level.
    for (size_t w = 0; w + WINDOW <= n; w += WINDOW) {
        for (int side = 0; side < 2; side++) {
            double r = rms(ref, w, WINDOW, side), o = rms(ours, w, WINDOW, side);
            std::string where = "record " + std::to_string(w) + (side ? " right" : " left");
            // Leaving early also keeps a reference RMS of zero out of the division below.
            if (r < SILENT_RMS) {
                EXPECT_LT(o, 2 * SILENT_RMS) << where << ": the reference is silent";
                continue;
            }
            // If ours is silent where the reference is not, this is minus infinity and fails the
            // limit. 1.5 dB allows a ratio of about 0.84 to 1.19.
            double db = 20 * std::log10(o / r);
            EXPECT_LE(std::fabs(db), LEVEL_DB) << where << ": level " << db << " dB";
            double similarity = cosine(spectrum(ours, w, WINDOW, side), spectrum(ref, w, WINDOW, side));
            EXPECT_GE(similarity, SPECTRUM_WINDOW_MIN) << where << ": spectrum";
            spectrum_sum += similarity;
            spectrum_windows++;
        }
    }
    // Guards the mean against dividing by zero, and fails a reference with no window loud enough
    // to compare.
    ASSERT_GT(spectrum_windows, 0);
    double spectrum_mean = spectrum_sum / spectrum_windows;
    EXPECT_GE(spectrum_mean, SPECTRUM_MEAN_MIN);
    double best = 1e9;
    int best_lag = 0;
    // Tries one record either way, so a constant offset of a single record is not counted as a
    // waveform difference.
    for (int lag = -1; lag <= 1; lag++) {
        double e = waveform_error(ours, ref, n - 1, lag);
        if (e < best) {
            best = e;
            best_lag = lag;
        }
    }
    if (GetParam().waveform) {
        EXPECT_LT(best, WAVEFORM_ERROR_MAX) << "at lag " << best_lag;
    }
    // Squared RMS values over the same record count add up as energies, so this is the level ratio
    // of both sides together. Above 1, ours is louder.
    double level = std::sqrt((rms(ours, 0, n, 0) * rms(ours, 0, n, 0) + rms(ours, 0, n, 1) * rms(ours, 0, n, 1)) /
                             (rms(ref, 0, n, 0) * rms(ref, 0, n, 0) + rms(ref, 0, n, 1) * rms(ref, 0, n, 1)));
    printf("%s: level %.3f, spectrum %.4f, waveform error %.4f at lag %d\n", GetParam().name, level, spectrum_mean,
           best, best_lag);
}

// Each name serves both as the base of the data file names and as the test's suffix, so it must
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(streams, ym2610_reference,
                         ::testing::Values(reference_case{"a_fm_algorithms", true}, reference_case{"d_ssg", false},
                                           reference_case{"e_adpcma", true},
                                           reference_case{"f_adpcmb", true}),
                         [](const ::testing::TestParamInfo<reference_case>& info) { return std::string(info.param.name); });
