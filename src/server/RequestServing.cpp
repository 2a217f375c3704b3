#include "server/RequestServing.h"

#include "server/SnapshotHost.h"

namespace vistrel {

SnapshotAnswer AnswerFor(const SnapshotHost& host, CaptureTicket ticket) {
  const CaptureOutcome outcome = host.Outcome(ticket);
  SnapshotAnswer answer;
  switch (outcome.status) {
    case CaptureStatus::Captured:
      answer.kind = SnapshotAnswer::Kind::Thumbnail;
      answer.jpeg = host.EncodeThumbnail(ticket);
      break;
    case CaptureStatus::Unloadable:
      answer.kind = SnapshotAnswer::Kind::Unloadable;
      answer.message = outcome.reason;
      break;
    case CaptureStatus::Failed:
      answer.kind = SnapshotAnswer::Kind::Failure;
      answer.message = outcome.reason;
      break;
    case CaptureStatus::Waiting:
      answer.kind = SnapshotAnswer::Kind::TimedOut;
      break;
    case CaptureStatus::Dropped:
      answer.kind = SnapshotAnswer::Kind::Abandoned;
      break;
  }
  return answer;
}

}  // namespace vistrel
