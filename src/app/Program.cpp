#include "app/Program.h"

#include <glib-unix.h>
#include <gtkmm/application.h>
#include <gtkmm/dialog.h>

#include <csignal>

#include "app/BatchIntake.h"
#include "app/EditCommands.h"
#include "app/MessageBoxReporter.h"
#include "app/SingleInstance.h"
#include "app/StringTable.h"
#include "app/TAboutBox.h"
#include "app/TForm1.h"
#include "app/TModule.h"
#include "app/TVistrelWnd.h"
#include "base/ErrorGuard.h"
#include "base/Log.h"
#include "server/TServer.h"
#include "snapshot/TVistrel.h"

namespace vistrel {

TVistrel* Vistrel = nullptr;
TForm1* Form1 = nullptr;
TAboutBox* AboutBox = nullptr;
TServer* Server = nullptr;

struct Program::Objects {
  TModule module;
  TVistrel vistrel;
  std::unique_ptr<TVistrelWnd> window;
  TForm1 form1;
  TAboutBox aboutBox;
  TServer server;
  TLogr logr;
  // The batch list's files, clipboard monitor and drop target.
  std::unique_ptr<BatchIntake> intake;
  // Cut, copy and paste on the batch list and the log view.
  std::unique_ptr<EditCommands> edit;
};

Program::Program() {
  // Members are built in declaration order; the globals are set as each
  // object exists, so later objects find the earlier ones.
  objects_ = std::make_unique<Objects>();
  Module = &objects_->module;
  Vistrel = &objects_->vistrel;
  objects_->window = std::make_unique<TVistrelWnd>(objects_->module);
  VistrelWnd = objects_->window.get();
  objects_->intake = std::make_unique<BatchIntake>(objects_->module, *objects_->window);
  Intake = objects_->intake.get();
  objects_->edit = std::make_unique<EditCommands>(
      objects_->module, *objects_->window,
      std::vector<Gtk::TextView*>{&objects_->window->BatchEdit, &objects_->window->LogView});
  Form1 = &objects_->form1;
  AboutBox = &objects_->aboutBox;
  // The dialog's answer does not matter to the command.
  for (Command* options : {&objects_->module.XPShowOptions, &objects_->module.ShowOptions}) {
    options->setOnExecute([] {
      RunModal([] {
        if (Form1 && VistrelWnd) Form1->ShowModal(VistrelWnd);
      });
    });
  }
  for (Command* about : {&objects_->module.HelpAbout, &objects_->module.XPHelpAbout}) {
    about->setOnExecute([] {
      RunModal([] {
        if (AboutBox && VistrelWnd) AboutBox->ShowModal(VistrelWnd);
      });
    });
  }
  objects_->module.XPFileExit.setOnExecute([] { VistrelWnd->close(); });
  Server = &objects_->server;
  Server->setHost(&VistrelWnd->ServiceHost());
  objects_->module.startHttpService = [] { Server->Start(VistrelWnd->FOptions->GetHttpPort()); };
  VistrelWnd->stopHttpService = [] { Server->Stop(); };
  Logr = &objects_->logr;
  Logr->setLevelSource(
      [] { return VistrelWnd && VistrelWnd->FOptions ? VistrelWnd->FOptions->GetLoglevel() : 5; });
  Logr->setView([](const std::string& line) {
    if (VistrelWnd) VistrelWnd->AppendLogLine(line);
  });
  VistrelWnd->FormCreate();
}

Program::~Program() {
  Logr = nullptr;
  objects_->server.Stop();
  Server = nullptr;
  AboutBox = nullptr;
  Form1 = nullptr;
  Intake = nullptr;
  objects_->edit.reset();
  objects_->intake.reset();
  VistrelWnd = nullptr;
  objects_->window.reset();
  Vistrel = nullptr;
  Module = nullptr;
  // The language chosen at start lasts as long as the program.
  RestoreBuiltInResources();
}

namespace {

gboolean CloseMainWindow(gpointer) {
  // A modal dialog's own loop would hold the program until someone answers
  // it; a stop request closes every open dialog as its close button would.
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::Dialog*>(window);
    if (dialog && dialog->get_visible()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  if (VistrelWnd) VistrelWnd->close();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  g_set_application_name("Vistrel - instant Snapshots");
  // The program keeps its own single-instance rule, so GApplication's is off.
  auto app = Gtk::Application::create("com.quentara.vistrel", Gio::APPLICATION_NON_UNIQUE);
  SetErrorReporter(std::make_shared<MessageBoxReporter>());
  // A second start hands its parameters to the running copy and ends here,
  // before any window exists.
  SingleInstance instance;
  if (instance.rejected()) return instance.HandOver(argc, argv);
  Program program;
  instance.Listen();
  const guint term = g_unix_signal_add(SIGTERM, &CloseMainWindow, nullptr);
  const guint interrupt = g_unix_signal_add(SIGINT, &CloseMainWindow, nullptr);
  const int status = app->run(*VistrelWnd);
  g_source_remove(term);
  g_source_remove(interrupt);
  return status;
}

}  // namespace vistrel
