#include "server/RequestServing.h"

#include "server/SnapshotHost.h"

namespace vistrel {

SnapshotAnswer AnswerFor(const SnapshotHost& host, CaptureTicket ticket) {
  const CaptureOutcome outcome = host.Outcome(ticket);
  SnapshotAnswer answer;
  switch (outcome.status) {
    case CaptureStatus::Captured:
      answer.kind = SnapshotAnswer::Kind::Thumbnail;
      answer.image = host.EncodeThumbnail(ticket);
      answer.pageStatus = outcome.pageStatus;
      answer.pageAddress = outcome.pageAddress;
      break;
    case CaptureStatus::Unloadable:
      answer.kind = SnapshotAnswer::Kind::Unloadable;
      answer.message = outcome.reason;
      break;
    case CaptureStatus::Failed:
      // An element waited for in vain is a wait that ran out.
      if (outcome.problem == CaptureProblem::NoElement) {
        answer.kind = SnapshotAnswer::Kind::TimedOut;
        answer.message = outcome.reason;
        break;
      }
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
