#include "server/ServiceMetrics.h"

#include <charconv>

namespace vistrel {

namespace {

// The shortest text that reads back as the same number.
std::string Number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

void ServiceMetrics::CountAnswer(unsigned status) { ++answers_[status]; }

void ServiceMetrics::CountCapture(double seconds) {
  ++captures_;
  captureSeconds_ += seconds;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) {
      ++buckets_[i];
      break;
    }
  }
}

std::uint64_t ServiceMetrics::answers(unsigned status) const {
  const auto found = answers_.find(status);
  return found == answers_.end() ? 0 : found->second;
}

std::string ServiceMetrics::Text(std::size_t waiting, std::size_t busy) const {
  std::string out;
  out += "# HELP vistrel_requests_total Requests answered, by HTTP status.\n";
  out += "# TYPE vistrel_requests_total counter\n";
  for (const auto& [status, count] : answers_) {
    out += "vistrel_requests_total{status=\"" + std::to_string(status) + "\"} " +
           std::to_string(count) + "\n";
  }
  out += "# HELP vistrel_capture_seconds Time from a request to its thumbnail.\n";
  out += "# TYPE vistrel_capture_seconds histogram\n";
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    cumulative += buckets_[i];
    out += "vistrel_capture_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  out += "vistrel_capture_seconds_bucket{le=\"+Inf\"} " + std::to_string(captures_) + "\n";
  out += "vistrel_capture_seconds_sum " + Number(captureSeconds_) + "\n";
  out += "vistrel_capture_seconds_count " + std::to_string(captures_) + "\n";
  out += "# HELP vistrel_requests_waiting Snapshot requests not answered yet.\n";
  out += "# TYPE vistrel_requests_waiting gauge\n";
  out += "vistrel_requests_waiting " + std::to_string(waiting) + "\n";
  out += "# HELP vistrel_views_busy Browser views capturing now.\n";
  out += "# TYPE vistrel_views_busy gauge\n";
  out += "vistrel_views_busy " + std::to_string(busy) + "\n";
  return out;
}

std::string HealthJson(const HealthFigures& f) {
  return std::string("{\"status\":\"") + (f.stopping ? "stopping" : "ok") +
         "\",\"waiting\":" + std::to_string(f.waiting) + ",\"views\":" + std::to_string(f.views) +
         ",\"busy\":" + std::to_string(f.busy) + "}";
}

}  // namespace vistrel
