#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace vistrel {

// What the service counts for an operator, and its text for a scraper of
// metrics (the Prometheus text format, version 0.0.4).
class ServiceMetrics {
 public:
  // The upper bounds of the capture time histogram's buckets, in seconds.
  static constexpr std::array<double, 9> kBuckets = {0.25, 0.5, 1, 2, 5, 10, 20, 30, 60};

  // An answer went out with this HTTP status.
  void CountAnswer(unsigned status);
  // A thumbnail was answered this long after its request arrived.
  void CountCapture(double seconds);

  std::uint64_t answers(unsigned status) const;

  // The text of every metric; waiting and busy are how things stand now.
  std::string Text(std::size_t waiting, std::size_t busy) const;

 private:
  std::map<unsigned, std::uint64_t> answers_;
  std::array<std::uint64_t, kBuckets.size()> buckets_{};  // not cumulative
  std::uint64_t captures_ = 0;
  double captureSeconds_ = 0;
};

// How the service stands, as /health answers it.
struct HealthFigures {
  bool stopping = false;
  std::size_t waiting = 0;  // requests not yet answered
  std::size_t views = 0;    // browser views that capture for the service
  std::size_t busy = 0;     // of them, those capturing now
};

// {"status":"ok","waiting":N,"views":N,"busy":N}, "stopping" while stopping.
std::string HealthJson(const HealthFigures& figures);

}  // namespace vistrel
