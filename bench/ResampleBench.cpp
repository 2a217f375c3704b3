// bench/resample: ResampleBitmap against Pillow and libvips on the same
// generated images, in one run, with medians and ratios. Ours starts from the
// 32-bit pixels a capture hands over; ours_bgr24_ms is the same resize from
// 24-bit pixels, for reference.

#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "image/ColourReduction.h"
#include "image/ContributionList.h"
#include "image/FilterTable.h"
#include "image/JpegEncoder.h"
#include "image/ResampleBitmap.h"

using namespace vistrel;

namespace {

// What the program does by default; the peers normalise their weights too.
constexpr auto kNormalised = WeightNormalization::DivideBySum;

struct Case {
  const char* name;
  int sw, sh, dw, dh;
  const char* filter;
  float width;
  const char* pillowFilter;
  VipsKernel vipsKernel;
};

// Turns of ours and Pillow per case.
constexpr int kTurns = 5;

const Case kCases[] = {
    {"800x600_to_320x240_triangle", 800, 600, 320, 240, "Triangle", 1.0f, "BILINEAR",
     VIPS_KERNEL_LINEAR},
    {"1280x8000_to_320x2000_triangle", 1280, 8000, 320, 2000, "Triangle", 1.0f, "BILINEAR",
     VIPS_KERNEL_LINEAR},
    {"1280x8000_to_320x2000_lanczos3", 1280, 8000, 320, 2000, "Lanczos3", 3.0f, "LANCZOS",
     VIPS_KERNEL_LANCZOS3},
};

// A page-like capture: flat bands, stripes of "text" and a photograph with
// gradients and noise, so that every tool sees the same busy content.
Bitmap MakeCapture(int width, int height) {
  Bitmap bitmap(width, height);
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      int b = 250, g = 250, r = 250;
      const int band = (y / 300) % 4;
      if (band == 1 && (x * 7 + y * 3) % 11 < 3) b = g = r = 30;
      if (band == 2) {
        b = std::clamp(x * 255 / width + noise(random), 0, 255);
        g = std::clamp(y % 300 * 255 / 300 + noise(random), 0, 255);
        r = std::clamp(128 + noise(random) * 4, 0, 255);
      }
      if (band == 3 && x < width / 3) b = 200, g = 120, r = 40;
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
  return bitmap;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double MedianMs(int runs, const std::function<void()>& job) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    job();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  return Median(times);
}

// Raw RGB for Pillow, which reads the same pixels.
std::string WriteRgb(const Bitmap& bitmap, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* p = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x, p += 3) {
      const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]),
                           static_cast<char>(p[0])};
      out.write(rgb, 3);
    }
  }
  return path;
}

std::string RunPillow(const std::string& python, const std::string& script,
                      const std::string& arguments) {
  const std::string command = python + " '" + script + "' " + arguments;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

double VipsMs(const Bitmap& source, const Case& c, int runs) {
  // The same bytes; vips sees them as three-band 8-bit pixels.
  VipsImage* in = vips_image_new_from_memory(source.data(), source.stride() * source.height(),
                                             source.width(), source.height(), 3, VIPS_FORMAT_UCHAR);
  if (!in) return NAN;
  const double h = static_cast<double>(c.dw) / c.sw;
  const double v = static_cast<double>(c.dh) / c.sh;
  const double ms = MedianMs(runs, [&] {
    VipsImage* out = nullptr;
    if (vips_resize(in, &out, h, "vscale", v, "kernel", c.vipsKernel, nullptr) == 0) {
      std::size_t size = 0;
      g_free(vips_image_write_to_memory(out, &size));  // vips is lazy: make the pixels
      g_object_unref(out);
    }
  });
  g_object_unref(in);
  return ms;
}

long ProcKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Child mode: one 1280x8000 -> 320x2000 resize in a fresh process; prints the
// peak resident memory it added, in KiB.
int MeasureMemory() {
  // A smaller resize first, so that code pages, thread stacks and per-thread
  // heaps that any later resize reuses are not counted as its cost.
  Bitmap warmSource = MakeCapture(1280, 400);
  Bitmap warmDestination(320, 100);
  ResampleBitmap(warmSource, warmDestination, Lanczos3Filter, 3.0f, kNormalised);

  Bitmap source = MakeCapture(1280, 8000);
  source.convertTo(PixelFormat::Bgra32);
  Bitmap destination(320, 2000);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // resets the peak to the current size
  }
  const long before = ProcKb("VmRSS:");
  ResampleBitmap(source, destination, Lanczos3Filter, 3.0f, kNormalised);
  std::printf("%ld\n", ProcKb("VmHWM:") - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string python = "/usr/bin/python3", script = "bench/pillow_bench.py", data = "build-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--memory") return MeasureMemory();
    if (a == "--python" && i + 1 < argc) python = argv[++i];
    if (a == "--pillow-script" && i + 1 < argc) script = argv[++i];
    if (a == "--data" && i + 1 < argc) data = argv[++i];
  }
  mkdir(data.c_str(), 0755);
  if (VIPS_INIT(argv[0])) return 1;
  vips_cache_set_max(0);

  double minPillowRatio = INFINITY;
  Bitmap bigThumb;
  Bitmap bigCapture;
  for (const Case& c : kCases) {
    const int runs = c.sw * c.sh > 1000000 ? 9 : 31;
    Bitmap source = MakeCapture(c.sw, c.sh);
    const std::string rgb =
        WriteRgb(source, data + "/" + std::to_string(c.sw) + "x" + std::to_string(c.sh) + ".rgb");
    Bitmap capture = source;
    capture.convertTo(PixelFormat::Bgra32);
    Bitmap destination(c.dw, c.dh);
    const FilterFunction filter = FindFilter(c.filter)->filter;
    const double ours24 =
        MedianMs(runs, [&] { ResampleBitmap(source, destination, filter, c.width, kNormalised); });
    // Ours and Pillow take turns, so that both see the same load on a shared
    // machine; the ratio is the median of the turns' ratios.
    std::vector<double> oursTurns, pillowTurns, ratios;
    for (int turn = 0; turn < kTurns; ++turn) {
      oursTurns.push_back(MedianMs(
          runs, [&] { ResampleBitmap(capture, destination, filter, c.width, kNormalised); }));
      pillowTurns.push_back(std::atof(
          RunPillow(python, script,
                    "resize '" + rgb + "' " + std::to_string(c.sw) + " " + std::to_string(c.sh) +
                        " " + std::to_string(c.dw) + " " + std::to_string(c.dh) + " " +
                        c.pillowFilter + " " + std::to_string(runs))
              .c_str()));
      ratios.push_back(pillowTurns.back() / oursTurns.back());
    }
    const double ours = Median(oursTurns);
    const double pillow = Median(pillowTurns);
    const double pillowRatio = Median(ratios);
    const double vips = VipsMs(source, c, runs);
    std::printf(
        "case=%s ours_ms=%.2f ours_bgr24_ms=%.2f pillow_ms=%.2f vips_ms=%.2f pillow_ratio=%.2f "
        "vips_ratio=%.2f\n",
        c.name, ours, ours24, pillow, vips, pillowRatio, vips / ours);
    std::fflush(stdout);
    minPillowRatio = std::min(minPillowRatio, pillowRatio);
    if (c.sh == 8000 && c.width == 1.0f) {
      bigThumb = destination;
      bigCapture = source;
    }
  }

  // JPEG encoding of the tall thumbnail at quality 90.
  {
    const std::string rgb = WriteRgb(bigThumb, data + "/thumb320x2000.rgb");
    const double ours = MedianMs(31, [&] { EncodeJpeg(bigThumb, 90); });
    const double pillow =
        std::atof(RunPillow(python, script, "jpeg '" + rgb + "' 320 2000 90 31").c_str());
    std::printf("jpeg_encode=320x2000_q90 ours_ms=%.2f pillow_ms=%.2f pillow_ratio=%.2f\n", ours,
                pillow, pillow / ours);
  }

  // The GIF colour reduction on the same thumbnail, against Pillow's median cut.
  {
    const IndexedImage reduced = ReduceColours(bigThumb);
    double squares = 0;
    for (int y = 0; y < bigThumb.height(); ++y) {
      for (int x = 0; x < bigThumb.width(); ++x) {
        const auto& colour =
            reduced.palette[reduced.indices[static_cast<std::size_t>(y) * 320 + x]];
        for (int ch = 0; ch < 3; ++ch) {
          const double d = bigThumb.row(y)[3 * x + ch] - colour[2 - ch];
          squares += d * d;
        }
      }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (320.0 * 2000 * 3)));
    const double ours = MedianMs(9, [&] { ReduceColours(bigThumb); });
    std::istringstream pillow(
        RunPillow(python, script, "quantize '" + data + "/thumb320x2000.rgb' 320 2000 9"));
    double pillowMs = NAN, pillowPsnr = NAN;
    pillow >> pillowMs >> pillowPsnr;
    std::printf(
        "gif_colour_reduction=320x2000 colours=%zu ours_ms=%.2f ours_psnr_db=%.2f pillow_ms=%.2f "
        "pillow_psnr_db=%.2f\n",
        reduced.palette.size(), ours, psnr, pillowMs, pillowPsnr);
  }

  // Memory that one 1280x8000 -> 320x2000 Lanczos3 resize adds, in a fresh process.
  {
    const std::size_t intermediate = 320ull * 8000 * 3;
    const std::size_t lists =
        ContributionList(1280, 320, AxisScale(1280, 320), Lanczos3Filter, 3.0f, kNormalised)
            .memoryBytes() +
        ContributionList(8000, 2000, AxisScale(8000, 2000), Lanczos3Filter, 3.0f, kNormalised)
            .memoryBytes();
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    const long added = std::atol(RunPillow(self, "--memory", "").c_str());
    const double budget = (intermediate + lists) * 1.1 / 1024;
    std::printf(
        "memory=1280x8000_to_320x2000 added_kb=%ld intermediate_kb=%zu lists_kb=%zu "
        "budget_kb=%.0f within_budget=%s\n",
        added, intermediate / 1024, lists / 1024, budget, added <= budget ? "yes" : "no");
  }

  std::printf("min_pillow_ratio=%.2f\n", minPillowRatio);
  vips_shutdown();
  return 0;
}
