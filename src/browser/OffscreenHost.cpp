#include "browser/OffscreenHost.h"

#include "base/Error.h"
#include "browser/CaptureSize.h"

namespace vistrel {
namespace {

struct SizeAllocated {
  using Instance = GtkWidget;
  using Handler = void(GdkRectangle*);
  static constexpr const char* name = "size-allocate";
};

// How long the view may take to reach a new size, and how often we look.
constexpr gint64 kSizeTimeoutUs = 15 * G_USEC_PER_SEC;
constexpr unsigned kSizePollMs = 10;

std::string SizeText(ViewSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

OffscreenHost::OffscreenHost(Gtk::Widget& view, ScriptCaller& caller)
    : view_(view),
      caller_(caller),
      allocated_(vistrel::Connect<SizeAllocated, &OffscreenHost::Allocated>(gtkView(), this)) {}

OffscreenHost::~OffscreenHost() {
  sizePoll_.disconnect();
  sizeWait_.reset();
  allocated_.disconnect();
  if (offscreen_) {
    offscreen_->remove();
    offscreen_.reset();
  }
}

void OffscreenHost::MoveOffscreen(int width, int height, Completion<void> done) {
  try {
    CheckCaptureSize(width, height);
  } catch (...) {
    caller_.Post(std::move(done), Result<void>::Fail(std::current_exception()));
    return;
  }
  GtkWidget* view = gtkView();
  const ViewSize target{width, height};
  if (offscreen_ && !sizeWait_ && laidOut_ == target && Size() == target) {
    // Nothing moves or resizes, so no new layout is coming.
    caller_.Post(std::move(done), Result<void>::Ok());
    return;
  }
  laidOut_.reset();
  if (!offscreen_) {
    wasVisible_ = gtk_widget_get_visible(view);
    if (GtkWidget* parent = gtk_widget_get_parent(view)) {
      host_.reset(GTK_CONTAINER(parent));
      SaveHostPlace(parent);
      // The engine's own reference keeps the view alive while no container
      // holds it.
      gtk_container_remove(GTK_CONTAINER(parent), view);
    } else {
      host_.reset();
    }
    offscreen_ = std::make_unique<Gtk::OffscreenWindow>();
    offscreen_->add(view_);
  }
  gtk_widget_set_size_request(view, width, height);
  offscreen_->set_default_size(width, height);
  gtk_widget_show(view);
  offscreen_->show();
  StartSizeWait(target, allocations_, std::move(done));
}

void OffscreenHost::MoveBack(Completion<void> done) {
  if (!offscreen_) {
    caller_.Post(std::move(done), Result<void>::Ok());
    return;
  }
  GtkWidget* view = gtkView();
  const unsigned allocationsBefore = allocations_;
  laidOut_.reset();
  gtk_widget_set_size_request(view, -1, -1);
  offscreen_->remove();
  offscreen_.reset();
  GObjectPtr<GtkContainer> parent = host_.lock();
  if (parent) {
    gtk_container_add(parent.get(), view);
    RestoreHostPlace(parent.get());
  }
  gtk_widget_set_visible(view, wasVisible_);
  if (!parent || !gtk_widget_get_mapped(view)) {
    // Nobody will lay the view out now; the host does so when it shows it.
    if (sizeWait_) {
      FinishSizeWait(
          Result<void>::Fail(std::make_exception_ptr(Error("The browser view was moved back"))));
    }
    caller_.Post(std::move(done), Result<void>::Ok());
    return;
  }
  StartSizeWait(std::nullopt, allocationsBefore, std::move(done));
}

ViewSize OffscreenHost::Size() const {
  GtkAllocation allocation;
  gtk_widget_get_allocation(gtkView(), &allocation);
  return ViewSize{allocation.width, allocation.height};
}

void OffscreenHost::SaveHostPlace(GtkWidget* parent) {
  // Re-adding a child appends it with default packing; the container's child
  // properties (a box's position, expand and fill, a grid's cell) put it back
  // exactly where the host had it.
  hostPlace_.clear();
  guint count = 0;
  GParamSpec** properties =
      gtk_container_class_list_child_properties(G_OBJECT_GET_CLASS(parent), &count);
  for (guint i = 0; i < count; ++i) {
    GParamSpec* property = properties[i];
    if ((property->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE) continue;
    if (property->flags & G_PARAM_CONSTRUCT_ONLY) continue;
    Glib::ValueBase value;
    value.init(property->value_type);
    gtk_container_child_get_property(GTK_CONTAINER(parent), gtkView(), property->name,
                                     value.gobj());
    hostPlace_.emplace_back(property->name, std::move(value));
  }
  g_free(properties);
}

void OffscreenHost::RestoreHostPlace(GtkContainer* parent) {
  for (auto& [name, value] : hostPlace_) {
    gtk_container_child_set_property(parent, gtkView(), name.c_str(), value.gobj());
  }
  hostPlace_.clear();
}

void OffscreenHost::StartSizeWait(std::optional<ViewSize> target, unsigned allocationsAtStart,
                                  Completion<void> done) {
  if (sizeWait_) {
    FinishSizeWait(Result<void>::Fail(
        std::make_exception_ptr(Error("The browser view was given another size"))));
  }
  sizeWait_ = std::make_shared<SizeWait>(SizeWait{
      target, allocationsAtStart, g_get_monotonic_time() + kSizeTimeoutUs, false, std::move(done)});
  sizePoll_ = Glib::signal_timeout().connect(sigc::track_obj([this] { return PollSize(); }, *this),
                                             kSizePollMs);
}

// A new size has to travel far before a capture can use it. GTK allocates
// it at the next frame; WebKit then sends it to the page's own process,
// which lays the page out anew and only then would measure or draw at that
// size. None of this is tied to the load events: a page reported finished
// has been laid out at the old size, and "finished" is not "laid out at this
// size", let alone "painted". So we wait until GTK has allocated the size
// and then until the page itself reports that viewport; the snapshot that
// follows is painted by the page's process at that size.
bool OffscreenHost::PollSize() {
  if (!sizeWait_) return false;
  // The deadline holds while a question to the page is out, too: a page
  // that never answers must not keep the wait alive.
  if (g_get_monotonic_time() > sizeWait_->deadline) {
    const std::string want = sizeWait_->target ? SizeText(*sizeWait_->target) : "its host's size";
    FinishSizeWait(Result<void>::Fail(std::make_exception_ptr(
        Error("The browser view did not take the size " + want + " in time"))));
    return false;
  }
  if (sizeWait_->askingPage) return true;
  const ViewSize allocated = Size();
  if (sizeWait_->target) {
    if (allocated != *sizeWait_->target) return true;
  } else if (allocations_ == sizeWait_->allocationsAtStart) {
    return true;
  }
  sizeWait_->askingPage = true;
  std::weak_ptr<SizeWait> asked = sizeWait_;
  caller_.Call<ViewSize>(
      PageFunction::Viewport, {},
      [](JSCValue* value) {
        const std::vector<int> size = ReadNumbers(value, 2, "The page gave no size");
        return ViewSize{size[0], size[1]};
      },
      [this, asked, allocated](Result<ViewSize> viewport) {
        // Gone once that wait has ended, or this host with it.
        const std::shared_ptr<SizeWait> wait = asked.lock();
        if (!wait) return;
        wait->askingPage = false;
        if (!viewport.ok()) {
          FinishSizeWait(Result<void>::Fail(viewport.error()));
        } else if (viewport.value() == allocated) {
          if (wait->target) laidOut_ = wait->target;
          FinishSizeWait(Result<void>::Ok());
        }
      });
  return true;
}

void OffscreenHost::FinishSizeWait(Result<void> result) {
  if (!sizeWait_) return;
  Completion<void> done = std::move(sizeWait_->done);
  sizeWait_.reset();
  sizePoll_.disconnect();
  Guard([&] { done(std::move(result)); });
}

}  // namespace vistrel
