#!/usr/bin/env python3
"""Drives the built program through AT-SPI, as a screen reader would.

Every control a person can reach must carry the text a user sees as its
accessible name. The program runs with its own settings folder on a private
session bus with its own accessibility bus; the driver walks the tree, finds
controls by their German texts, presses them through AT-SPI actions, types
shortcuts on the display through the X test extension and ends the program
with SIGTERM. A run with the English module checks that the names follow the
module's texts and that no German text is left.

    accessible_names.py <vistrel executable>

It needs a display (scripts/with-display.sh gives one). Whatever happens, no
process it started is left running: the driver itself runs as a guard that
starts the session, bounds it in time and looks for stragglers.
"""

import hashlib
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Marks every process of one run, so the guard can find what is left.
RUN_MARK = "VISTREL_A11Y_RUN"
SESSION_LIMIT_S = 100
# Bounds for conditions that should hold at once; they only stop a hung run.
WAIT_S = 20

# Roles of controls a person reaches, which must all be named.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "menu item",
    "check menu item", "radio menu item", "text", "entry", "password text",
    "combo box", "spin button", "page tab", "slider",
}


# ---- guard -------------------------------------------------------------------

def marked_processes(mark):
    """Pids of processes whose environment carries this run's mark."""
    needle = ("%s=%s" % (RUN_MARK, mark)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if needle in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def guard(executable):
    if not os.environ.get("DISPLAY"):
        print("no display: run under scripts/with-display.sh", file=sys.stderr)
        return 1
    runner = shutil.which("dbus-run-session")
    if not runner:
        print("dbus-run-session is missing (package dbus-daemon)", file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="vistrel-a11y-")
    os.chmod(work, 0o700)
    env = dict(os.environ)
    env[RUN_MARK] = work
    # The accessibility bus puts its socket here, away from other sessions.
    env["XDG_RUNTIME_DIR"] = work
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    # The session's daemons see no display: the accessibility bus launcher
    # would otherwise announce its bus on the display, over a desktop's own.
    env["VISTREL_A11Y_DISPLAY"] = env.pop("DISPLAY")
    env["NO_AT_BRIDGE"] = "0"
    command = [runner, "--", sys.executable, os.path.abspath(__file__), "--session",
               os.path.abspath(executable), work]
    session = subprocess.Popen(command, env=env, start_new_session=True)
    try:
        status = session.wait(timeout=SESSION_LIMIT_S)
    except subprocess.TimeoutExpired:
        print("FAIL: the run took longer than %d s and was stopped" % SESSION_LIMIT_S)
        status = 1
    finally:
        try:
            os.killpg(session.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        session.wait()
    # The session's daemons and the program's helpers end once their buses
    # and their parent are gone; give them a moment, then end them.
    deadline = time.monotonic() + 10
    left = marked_processes(work)
    while left and time.monotonic() < deadline:
        time.sleep(0.1)
        left = marked_processes(work)
    if left:
        names = []
        for pid in left:
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    names.append("%d %s" % (pid, f.read().replace(b"\0", b" ").decode(errors="replace")))
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        print("FAIL: processes left behind: " + "; ".join(names))
        status = 1
    shutil.rmtree(work, ignore_errors=True)
    return status


# ---- session -----------------------------------------------------------------

class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, message):
        if not condition:
            self.items.append(message)
            print("FAIL: " + message, flush=True)
        return condition


def accessibility_bus():
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def wait_until(condition, seconds=WAIT_S):
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes while it is read
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class Tree:
    """Reads the accessible tree; Atspi is imported once the bus is known."""

    def __init__(self, Atspi):
        self.Atspi = Atspi

    def children(self, node):
        out = []
        for i in range(max(node.get_child_count(), 0)):
            child = node.get_child_at_index(i)
            if child is not None:
                out.append(child)
        return out

    def walk(self, node, path=()):
        """Every node below node (itself included) with its path of (role, name)."""
        here = path + ((node.get_role_name(), node.get_name() or ""),)
        yield node, here
        # Page content is the web engine's, not a control of the program.
        if node.get_role_name() == "document web":
            return
        for child in self.children(node):
            yield from self.walk(child, here)

    def find(self, root, role, name):
        return [n for n, _ in self.walk(root)
                if n.get_role_name() == role and (n.get_name() or "") == name]

    def has_state(self, node, state):
        return node.get_state_set().contains(state)

    def showing(self, node):
        return self.has_state(node, self.Atspi.StateType.SHOWING)

    def press(self, node):
        """The control's first action: "click" on buttons and menu items."""
        Action = self.Atspi.Action
        return Action.get_n_actions(node) > 0 and Action.do_action(node, 0)


def describe(path):
    return " / ".join("%s %r" % (role, name) if name else role for role, name in path)


class Scope:
    """Where a control is looked up: the one node of this role and name (None:
    any name) below the root, or that node's ancestor up levels higher."""

    def __init__(self, role, name=None, up=0):
        self.role, self.name, self.up = role, name, up

    def __str__(self):
        text = "%s %r" % (self.role, self.name) if self.name is not None else self.role
        return text + (" (%d up)" % self.up if self.up else "")


def resolve(tree, root, scope):
    matches = [n for n, _ in tree.walk(root)
               if n.get_role_name() == scope.role
               and (scope.name is None or (n.get_name() or "") == scope.name)]
    if len(matches) != 1:
        return None, "%s found %d times" % (scope, len(matches))
    node = matches[0]
    for _ in range(scope.up):
        node = node.get_parent()
    return node, None


def check_all_named(tree, root, failures, where):
    """Every control below root has a name, free of accelerator marks."""
    count = 0
    for node, path in tree.walk(root):
        role = node.get_role_name()
        parent_role = path[-2][0] if len(path) > 1 else ""
        # A menu in the menu bar is the bar's item; a list's popup menu is not
        # a control of its own (its items are).
        if role not in CONTROL_ROLES and not (role == "menu" and parent_role == "menu bar"):
            continue
        count += 1
        name = (node.get_name() or "").strip()
        failures.check(name, "%s: control without a name: %s" % (where, describe(path)))
        failures.check("&" not in name and "_" not in name,
                       "%s: accelerator mark in the name: %s" % (where, describe(path)))
    failures.check(count > 0, "%s: no controls found at all" % where)
    return count


def check_table(tree, root, table, failures, where):
    """Each (scope, role, name) is there exactly once."""
    for scope, role, name in table:
        base, error = resolve(tree, root, scope)
        if not failures.check(base is not None, "%s: %s for %s %r" % (where, error, role, name)):
            continue
        matches = tree.find(base, role, name)
        failures.check(len(matches) == 1, "%s: %s %r in %s found %d times, not once"
                       % (where, role, name, scope, len(matches)))


def one(tree, root, scope, role, name):
    base, _ = resolve(tree, root, scope)
    if base is None:
        return None
    matches = tree.find(base, role, name)
    return matches[0] if len(matches) == 1 else None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """The executable with its own settings folder; ended on every path."""

    def __init__(self, executable, work, name, config, module=None):
        home = os.path.join(work, name)
        os.makedirs(os.path.join(home, "Quentara Ltd."))
        if module is not None:
            # Language modules are read beside the executable, so this run
            # gets a copy of its own.
            folder = os.path.join(home, "bin")
            os.makedirs(folder)
            executable = shutil.copy2(executable, os.path.join(folder, "vistrel"))
            with open(os.path.join(folder, "vistrel.ENU"), "w", encoding="utf-8") as f:
                f.write(module)
        # A port of our own: the default one needs privileges.
        with open(os.path.join(home, "Quentara Ltd.", "Vistrel.ini"), "w") as f:
            f.write("[Config]\nHttpPort=dword:%d\nSaveDirectory=sz:%s/\n%s"
                    % (free_port(), os.path.join(home, "thumbs"), config))
        self.thumbs = os.path.join(home, "thumbs")
        # Without a stored language the system's chooses: German here,
        # whatever the machine's locale.
        env = dict(os.environ, XDG_CONFIG_HOME=home, NO_AT_BRIDGE="0", LANGUAGE="de")
        self.process = subprocess.Popen([executable], env=env)

    def terminate(self, seconds=15):
        """SIGTERM, as service managers stop programs; the exit status or None."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def application_of(tree, Atspi, pid):
    desktop = Atspi.get_desktop(0)
    for app in tree.children(desktop):
        if app.get_process_id() == pid:
            return app
    return None


def window(tree, app, role, name):
    matches = [w for w in tree.children(app)
               if w.get_role_name() == role and (w.get_name() or "") == name
               and tree.showing(w)]
    return matches[0] if len(matches) == 1 else None


TOOLBAR = Scope("tool bar")
MENU_BAR = Scope("menu bar")
ADDRESS_BAR = Scope("combo box", "Adresse", up=1)
VIEW_BAR = Scope("filler", "Ansicht")
RUN_BAR = Scope("filler", "Ausführen")
SETTINGS_BAR = Scope("filler", "Einstellungen")
LOG_PANEL = Scope("text", "Logfenster", up=2)
PAGES = Scope("page tab list")
DIALOG = Scope("dialog", "Optionen")

# The main window as a user sees it after the first start (browser view, log
# panel closed, clipboard monitor on).
MAIN_WINDOW = [
    (TOOLBAR, "push button", "Neu"),
    (TOOLBAR, "push button", "Öffnen"),
    (TOOLBAR, "push button", "Speichern"),
    (TOOLBAR, "push button", "Ausschneiden"),
    (TOOLBAR, "push button", "Kopieren"),
    (TOOLBAR, "push button", "Einfügen"),
    (TOOLBAR, "toggle button", "Zur Browseranzeige wechseln"),
    (TOOLBAR, "toggle button", "Zum Batchmodus wechseln"),
    (TOOLBAR, "toggle button", "Logfenster anzeigen"),
    (TOOLBAR, "push button", "Optionen bearbeiten"),
    (TOOLBAR, "push button", "Snapshot erstellen"),
    (MENU_BAR, "menu", "Datei"),
    (MENU_BAR, "menu", "Bearbeiten"),
    (MENU_BAR, "menu", "Extra"),
    (MENU_BAR, "menu", "Hilfe"),
    (Scope("menu", "Datei"), "menu item", "Neu"),
    (Scope("menu", "Datei"), "menu item", "Öffnen"),
    (Scope("menu", "Datei"), "menu item", "Speichern"),
    (Scope("menu", "Datei"), "menu item", "Speichern unter"),
    (Scope("menu", "Datei"), "menu item", "Beenden"),
    (Scope("menu", "Bearbeiten"), "menu item", "Ausschneiden"),
    (Scope("menu", "Bearbeiten"), "menu item", "Kopieren"),
    (Scope("menu", "Bearbeiten"), "menu item", "Einfügen"),
    (Scope("menu", "Extra"), "menu item", "Optionen"),
    (Scope("menu", "Hilfe"), "menu item", "Info ..."),
    (ADDRESS_BAR, "push button", "Zurück"),
    (ADDRESS_BAR, "push button", "Vorwärts"),
    (ADDRESS_BAR, "push button", "Neu laden"),
    (ADDRESS_BAR, "push button", "Abbrechen"),
    (ADDRESS_BAR, "push button", "Startseite"),
    (ADDRESS_BAR, "combo box", "Adresse"),
    (ADDRESS_BAR, "text", "Adresse"),
    (ADDRESS_BAR, "push button", "Gehe zu"),
    (ADDRESS_BAR, "push button", "Snapshot erstellen"),
    (VIEW_BAR, "toggle button", "Zur Browseranzeige wechseln"),
    (VIEW_BAR, "toggle button", "Zum Batchmodus wechseln"),
    (VIEW_BAR, "toggle button", "Logfenster anzeigen"),
    (RUN_BAR, "push button", "Snapshot erstellen"),
    (RUN_BAR, "push button", "Batchdatei öffnen"),
    (RUN_BAR, "push button", "Batchdatei speichern"),
    (RUN_BAR, "push button", "Neue Batchdatei anlegen"),
    (SETTINGS_BAR, "toggle button", "Zwischenablage-Monitor ausschalten"),
    (SETTINGS_BAR, "push button", "Optionen bearbeiten"),
    (LOG_PANEL, "text", "Logfenster"),
    (LOG_PANEL, "push button", "Logfenster schließen"),
]

BROWSER_TAB = Scope("page tab", "Browser")
SNAPSHOT_TAB = Scope("page tab", "Snapshot")
ADVANCED_TAB = Scope("page tab", "Erweitert")

OPTIONS_DIALOG = [
    (PAGES, "page tab", "Browser"),
    (PAGES, "page tab", "Snapshot"),
    (PAGES, "page tab", "Erweitert"),
    (BROWSER_TAB, "spin button", "Breite"),
    (BROWSER_TAB, "spin button", "Höhe"),
    (BROWSER_TAB, "combo box", "Format"),
    (BROWSER_TAB, "check box", "Original Snapshot speichern"),
    (BROWSER_TAB, "check box", "Scrollbars anzeigen"),
    (BROWSER_TAB, "check box", "Ganze Seite ermitteln"),
    (SNAPSHOT_TAB, "spin button", "Breite"),
    (SNAPSHOT_TAB, "spin button", "Höhe"),
    (SNAPSHOT_TAB, "combo box", "Format"),
    (SNAPSHOT_TAB, "combo box", "Autoname"),
    (SNAPSHOT_TAB, "text", "Verzeichnis"),
    (SNAPSHOT_TAB, "push button", "Snapshots speichern unter ..."),
    (ADVANCED_TAB, "combo box", "Filter"),
    (ADVANCED_TAB, "text", "Pixel"),
    (ADVANCED_TAB, "combo box", "Sprache"),
    (ADVANCED_TAB, "spin button", "Port"),
    (DIALOG, "push button", "OK"),
    (DIALOG, "push button", "Übernehmen"),
    (DIALOG, "push button", "Abbrechen"),
]


OPEN_DIALOG = [
    (Scope("file chooser", "Datei öffnen"), "push button", "Abbrechen"),
    (Scope("file chooser", "Datei öffnen"), "push button", "Öffnen"),
]

FOLDER_DIALOG = [
    (Scope("file chooser", "Snapshots speichern unter ..."), "push button", "Abbrechen"),
    (Scope("file chooser", "Snapshots speichern unter ..."), "push button", "OK"),
]

ERROR_BOX = [(Scope("alert", "Vistrel"), "push button", "OK")]

ABOUT_BOX = [
    (Scope("dialog", "About Vistrel"), "push button", "OK"),
    (Scope("dialog", "About Vistrel"), "push button", "www.quentara.com"),
    (Scope("dialog", "About Vistrel"), "push button", "www.quentara.com/vistrel"),
    (Scope("dialog", "About Vistrel"), "push button", "support.quentara.com/vistrel"),
    (Scope("dialog", "About Vistrel"), "push button", "www.quentara.de"),
]

# A language module: the shipped English one, with hints in the module's
# "tooltip|status text" form and a menu caption on top.
MODULE_ADDITIONS = """
[TVistrelWnd]
btnBack.Hint=Back|Go to the previous page
tbGo.Hint=Go|Load the address
SpeedButton1.Hint=Close log|Hide the log panel
FileSaveAs.Caption=Save &as ...
"""

EN_ADDRESS_BAR = Scope("combo box", "Address", up=1)
EN_LOG_PANEL = Scope("text", "Log window", up=2)

# With the module everything is English: windows, menus, commands, hints.
MAIN_WINDOW_EN = [
    (EN_ADDRESS_BAR, "push button", "Back"),
    (EN_ADDRESS_BAR, "push button", "Forward"),
    (EN_ADDRESS_BAR, "push button", "Reload"),
    (EN_ADDRESS_BAR, "push button", "Stop"),
    (EN_ADDRESS_BAR, "push button", "Home page"),
    (EN_ADDRESS_BAR, "push button", "Go"),
    (EN_ADDRESS_BAR, "combo box", "Address"),
    (EN_ADDRESS_BAR, "text", "Address"),
    (EN_ADDRESS_BAR, "push button", "Create snapshot"),
    (TOOLBAR, "push button", "New"),
    (TOOLBAR, "push button", "Paste"),
    (TOOLBAR, "toggle button", "Switch to batch mode"),
    (TOOLBAR, "toggle button", "Show log window"),
    (MENU_BAR, "menu", "File"),
    (MENU_BAR, "menu", "Extras"),
    (Scope("menu", "File"), "menu item", "Open"),
    (Scope("menu", "File"), "menu item", "Save as ..."),
    (Scope("menu", "Edit"), "menu item", "Copy"),
    (Scope("menu", "Help"), "menu item", "About ..."),
    (Scope("filler", "View"), "toggle button", "Show log window"),
    (Scope("filler", "Run"), "push button", "Create snapshot"),
    (Scope("filler", "Settings"), "toggle button", "Switch clipboard monitor off"),
    (Scope("filler", "Settings"), "push button", "Edit options"),
    (EN_LOG_PANEL, "text", "Log window"),
    (EN_LOG_PANEL, "push button", "Close log"),
]

OPTIONS_DIALOG_EN = [
    (PAGES, "page tab", "Browser"),
    (PAGES, "page tab", "Snapshot"),
    (PAGES, "page tab", "Advanced"),
    (BROWSER_TAB, "spin button", "Width"),
    (BROWSER_TAB, "check box", "Save original snapshot"),
    (SNAPSHOT_TAB, "text", "Folder"),
    (SNAPSHOT_TAB, "push button", "Save snapshots in ..."),
    (Scope("page tab", "Advanced"), "spin button", "Port"),
    (Scope("dialog", "Options"), "push button", "OK"),
    (Scope("dialog", "Options"), "push button", "Apply"),
    (Scope("dialog", "Options"), "push button", "Cancel"),
]

OPEN_DIALOG_EN = [
    (Scope("file chooser", "Open file"), "push button", "Cancel"),
    (Scope("file chooser", "Open file"), "push button", "Open"),
]


# ---- texts of one language -----------------------------------------------------

def texts_below(tree, root):
    """The names and tooltips (descriptions) of every node below root that
    carry two letters or more. The items of a list are values, not texts of
    the interface, and are left out."""
    found = set()

    def visit(node):
        for text in (node.get_name(), node.get_description()):
            if text and sum(c.isalpha() for c in text) >= 2:
                found.add(text)
        if node.get_role_name() in ("combo box", "document web"):
            return
        for child in tree.children(node):
            visit(child)

    visit(root)
    return found


def module_texts(module):
    """Every text of a language module, whole and in the parts a window shows
    of it: without "&", each half of a hint, a caption without its colon."""
    texts = set()
    for line in module.splitlines():
        if "=" not in line or line.lstrip().startswith(("#", "[")):
            continue
        text = line.split("=", 1)[1].replace("&", "")
        for part in [text] + text.split("|"):
            texts.add(part)
            texts.add(part.rstrip(":"))
    return texts


# German texts seen in the German run: the main window, then the Options dialog.
GERMAN_TEXTS = set()


def collect_options_texts(tree, app, dialog, failures, where):
    GERMAN_TEXTS.update(texts_below(tree, dialog))


def check_no_german(tree, root, module, failures, where):
    """No text the German run showed is left, unless the module uses it too
    (such as "Browser"), and no text carries a German letter."""
    if not failures.check(GERMAN_TEXTS, "%s: no German texts were collected to compare" % where):
        return
    allowed = module_texts(module)
    for text in sorted(texts_below(tree, root)):
        german = text in GERMAN_TEXTS and text not in allowed
        failures.check(not german and not any(c in text for c in "äöüÄÖÜß"),
                       "%s: German text left: %r" % (where, text))


def toolkit_speaks(tree, app, dialog, failures, where, text):
    """The toolkit's own texts in a file chooser follow the interface's
    language: its place list shows this text."""
    failures.check(text in texts_below(tree, dialog),
                   "%s: the toolkit's texts are not in the interface's language (no %r)"
                   % (where, text))


# ---- keyboard ------------------------------------------------------------------

class Keyboard:
    """Types on the display through the X test extension, as a keyboard does;
    the keys go to the window that has the input focus."""

    CONTROL = 0xffe3  # Control_L

    def __init__(self):
        import ctypes
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display for typing")

    def chord(self, *keysyms):
        """Presses the keys in order and lets them go in reverse."""
        codes = [self.x11.XKeysymToKeycode(self.display, k) for k in keysyms]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def control(self, letter):
        self.chord(self.CONTROL, ord(letter))

    def close(self):
        self.x11.XCloseDisplay(self.display)


def shortcuts_in_batch_view(tree, app, frame, failures, batch_list):
    """Ctrl+O opens the batch file dialog; Ctrl+N empties the list."""
    Atspi = tree.Atspi
    keyboard = Keyboard()
    try:
        batch = batch_list()
        text = "http://eins.example/\nhttp://zwei.example/"
        failures.check(batch is not None and Atspi.EditableText.insert_text(batch, 0, text,
                                                                            len(text)),
                       "keys: the batch list does not take typed text")
        failures.check(Atspi.Component.grab_focus(batch), "keys: the batch list takes no focus")
        wait_until(lambda: tree.has_state(batch, Atspi.StateType.FOCUSED))
        keyboard.control("o")
        chooser = wait_until(lambda: window(tree, app, "file chooser", "Datei öffnen"))
        if failures.check(chooser is not None, "keys: Ctrl+O opens no 'Datei öffnen' dialog"):
            cancel = one(tree, chooser, Scope("file chooser", "Datei öffnen"), "push button",
                         "Abbrechen")
            failures.check(cancel is not None and tree.press(cancel),
                           "keys: the dialog's 'Abbrechen' cannot be pressed")
            failures.check(wait_until(lambda: window(tree, app, "file chooser",
                                                     "Datei öffnen") is None),
                           "keys: the dialog still shows after 'Abbrechen'")
        failures.check(Atspi.Text.get_text(batch, 0, -1) == text,
                       "keys: the list changed without a file being chosen")
        Atspi.Component.grab_focus(batch)
        wait_until(lambda: tree.has_state(batch, Atspi.StateType.FOCUSED))
        keyboard.control("n")
        failures.check(wait_until(lambda: Atspi.Text.get_text(batch, 0, -1) == ""),
                       "keys: Ctrl+N leaves %r in the list" % Atspi.Text.get_text(batch, 0, -1))
        print("keys: Ctrl+O and Ctrl+N done", flush=True)
    finally:
        keyboard.close()


def session(executable, work):
    os.environ["DISPLAY"] = os.environ.pop("VISTREL_A11Y_DISPLAY")
    # The program and the driver meet on this session's bus alone.
    os.environ["AT_SPI_BUS_ADDRESS"] = accessibility_bus()
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    # A program that stops answering fails the run instead of stalling it.
    Atspi.set_timeout(5000, 10000)
    tree = Tree(Atspi)
    failures = Failures()

    shipped = os.path.join(os.path.dirname(executable), "vistrel.ENU")
    with open(shipped, encoding="utf-8") as f:
        module = f.read() + MODULE_ADDITIONS
    runs = [
        ("German", german_run, lambda: Program(executable, work, "de", "")),
        ("Batch", batch_run, lambda: Program(executable, work, "batch", "")),
        ("Stop with a dialog open", dialog_left_open,
         lambda: Program(executable, work, "stop", "")),
        ("English module", lambda *args: english_run(*args, module=module),
         lambda: Program(executable, work, "en", "Language=sz:en\n", module=module)),
    ]
    for title, run, start in runs:
        print("== %s" % title, flush=True)
        program = start()
        try:
            run(tree, Atspi, program, failures)
        except Exception as error:  # a program that stopped answering, mostly
            failures.check(False, "%s: %s" % (title, error))
        finally:
            status = program.terminate()
        failures.check(status == 0, "%s: SIGTERM ended the program with %r, not 0"
                       % (title, status))

    print("%d failure(s)" % len(failures.items))
    return 1 if failures.items else 0


def main_window(tree, Atspi, program, failures):
    pid = program.process.pid
    app = wait_until(lambda: application_of(tree, Atspi, pid))
    if not failures.check(app is not None, "the program never appeared on the accessibility bus"):
        return None, None
    def ready():
        # Ready once the toolbar holds its buttons.
        frame = window(tree, app, "frame", "Vistrel")
        toolbar, _ = resolve(tree, frame, TOOLBAR)
        return frame if toolbar.get_child_count() > 0 else None
    frame = wait_until(ready)
    failures.check(frame is not None, "main window 'Vistrel' not found")
    return app, frame


def dialog_by(tree, app, frame, failures, opener, title, table, closer, also=None,
              role="dialog", own_controls=True):
    """Opens a dialog through a control below frame, checks its names, closes it.
    A file chooser's inner controls are the toolkit's: only its table is checked."""
    scope, opener_role, name = opener
    where = "%s from %s %r" % (title, opener_role, name)
    item = one(tree, frame, scope, opener_role, name)
    if not failures.check(item is not None and tree.press(item), "%s: cannot be pressed" % where):
        return
    dialog = wait_until(lambda: window(tree, app, role, title))
    if not failures.check(dialog is not None, "%s: the dialog does not show" % where):
        return
    print("%s: shows" % where, flush=True)
    if own_controls:
        count = check_all_named(tree, dialog, failures, where)
        print("%s: %d controls checked for names" % (where, count), flush=True)
    check_table(tree, dialog, table, failures, where)
    if also:
        also(tree, app, dialog, failures, where)
    button = one(tree, dialog, Scope(role, title), "push button", closer)
    if failures.check(button is not None and tree.press(button),
                      "%s: %r cannot be pressed" % (where, closer)):
        failures.check(wait_until(lambda: window(tree, app, role, title) is None),
                       "%s: the dialog still shows after %r" % (where, closer))


def german_run(tree, Atspi, program, failures):
    app, frame = main_window(tree, Atspi, program, failures)
    if frame is None:
        return
    count = check_all_named(tree, frame, failures, "main window")
    print("main window: %d controls checked for names" % count, flush=True)
    check_table(tree, frame, MAIN_WINDOW, failures, "main window")
    GERMAN_TEXTS.update(texts_below(tree, frame))

    # The batch view: the batch list is not there until its item is pressed.
    batch_list = lambda: one(tree, frame, Scope("frame"), "text", "Batch")
    before = batch_list()
    failures.check(before is None or not tree.showing(before),
                   "the batch list shows before the batch view is chosen")
    item = one(tree, frame, VIEW_BAR, "toggle button", "Zum Batchmodus wechseln")
    if failures.check(item is not None and tree.press(item),
                      "task-pane item 'Zum Batchmodus wechseln' cannot be pressed"):
        shown = wait_until(lambda: tree.showing(batch_list()))
        failures.check(shown, "the batch list 'Batch' does not show after the view switch")
        toggle = one(tree, frame, TOOLBAR, "toggle button", "Zum Batchmodus wechseln")
        failures.check(toggle is not None and tree.has_state(toggle, Atspi.StateType.CHECKED),
                       "the toolbar's batch button is not checked in the batch view")
        address = one(tree, frame, Scope("frame"), "combo box", "Adresse")
        failures.check(address is not None and not tree.showing(address),
                       "the address bar still shows in the batch view")
        opener = one(tree, frame, RUN_BAR, "push button", "Batchdatei öffnen")
        failures.check(opener is not None and tree.showing(opener),
                       "the run bar does not offer 'Batchdatei öffnen' in the batch view")
        check_all_named(tree, frame, failures, "batch view")
        dialog_by(tree, app, frame, failures, (RUN_BAR, "push button", "Batchdatei öffnen"),
                  "Datei öffnen", OPEN_DIALOG, "Abbrechen", role="file chooser",
                  own_controls=False)
        shortcuts_in_batch_view(tree, app, frame, failures, batch_list)

    # The log panel: its toggles are renamed with their captions.
    item = one(tree, frame, VIEW_BAR, "toggle button", "Logfenster anzeigen")
    if failures.check(item is not None and tree.press(item),
                      "task-pane item 'Logfenster anzeigen' cannot be pressed"):
        log_view = lambda: one(tree, frame, Scope("frame"), "text", "Logfenster")
        failures.check(wait_until(lambda: tree.showing(log_view())),
                       "the log view 'Logfenster' does not show after 'Logfenster anzeigen'")
        failures.check(wait_until(lambda: one(tree, frame, TOOLBAR, "toggle button",
                                              "Logfenster schließen")),
                       "the toolbar's log button is not named 'Logfenster schließen' "
                       "while the log shows")
        close = one(tree, frame, LOG_PANEL, "push button", "Logfenster schließen")
        if failures.check(close is not None and tree.showing(close) and tree.press(close),
                          "the log panel's 'Logfenster schließen' cannot be pressed"):
            failures.check(wait_until(lambda: not tree.showing(log_view())),
                           "the log view still shows after 'Logfenster schließen'")
            failures.check(wait_until(lambda: one(tree, frame, VIEW_BAR, "toggle button",
                                                  "Logfenster anzeigen")),
                           "the task-pane item is not named 'Logfenster anzeigen' again")

    # The dialogs, from their menu items and task-pane item.
    dialog_by(tree, app, frame, failures, (Scope("menu", "Extra"), "menu item", "Optionen"),
              "Optionen", OPTIONS_DIALOG, "Abbrechen",
              also=lambda *args: (collect_options_texts(*args), choose_tab(*args),
                                  report_bad_filter_width(*args)))
    dialog_by(tree, app, frame, failures, (SETTINGS_BAR, "push button", "Optionen bearbeiten"),
              "Optionen", OPTIONS_DIALOG, "OK")
    dialog_by(tree, app, frame, failures, (Scope("menu", "Hilfe"), "menu item", "Info ..."),
              "About Vistrel", ABOUT_BOX, "OK")


class PageServer:
    """Pages of one colour each on 127.0.0.1, in a thread of their own."""

    COLOURS = {"/eins": "#c03030", "/zwei": "#30a040", "/drei": "#3050c0"}

    def __init__(self):
        colours = self.COLOURS

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                colour = colours.get(self.path)
                if colour is None:
                    self.send_error(404)
                    return
                body = ("<!DOCTYPE html><html><head><title>Seite %s</title></head>"
                        "<body style='margin:0;background:%s'></body></html>"
                        % (self.path[1:], colour)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def urls(self):
        port = self.server.server_address[1]
        return ["http://127.0.0.1:%d%s" % (port, path) for path in self.COLOURS]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def batch_run(tree, Atspi, program, failures):
    """A user's batch: the batch view chosen, three addresses typed into the
    list, the first item of "Ausführen" pressed, three thumbnails written."""
    app, frame = main_window(tree, Atspi, program, failures)
    if frame is None:
        return
    pages = PageServer()
    try:
        item = one(tree, frame, VIEW_BAR, "toggle button", "Zum Batchmodus wechseln")
        if not failures.check(item is not None and tree.press(item),
                              "batch: 'Zum Batchmodus wechseln' cannot be pressed"):
            return
        batch = wait_until(lambda: (lambda n: n if n is not None and tree.showing(n) else None)(
            one(tree, frame, Scope("frame"), "text", "Batch")))
        if not failures.check(batch is not None, "batch: the batch list does not show"):
            return
        urls = pages.urls()
        text = "\n".join(urls)
        failures.check(Atspi.EditableText.insert_text(batch, 0, text, len(text)),
                       "batch: the batch list does not take typed text")
        typed = wait_until(lambda: Atspi.Text.get_text(batch, 0, -1) == text)
        failures.check(typed, "batch: the batch list holds %r, not the typed addresses"
                       % Atspi.Text.get_text(batch, 0, -1))
        start = one(tree, frame, RUN_BAR, "push button", "Snapshot erstellen")
        if not failures.check(start is not None and tree.press(start),
                              "batch: the first item of 'Ausführen' cannot be pressed"):
            return
        expected = [os.path.join(program.thumbs, hashlib.md5(u.encode()).hexdigest() + ".jpg")
                    for u in urls]
        written = wait_until(lambda: all(os.path.isfile(f) for f in expected), seconds=60)
        failures.check(written, "batch: thumbnails missing: %s"
                       % [u for u, f in zip(urls, expected) if not os.path.isfile(f)])
        for url, path in zip(urls, expected):
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    failures.check(f.read(3) == b"\xff\xd8\xff",
                                   "batch: the thumbnail of %s is no JPEG" % url)
        print("batch: %d of 3 thumbnails written" % sum(os.path.isfile(f) for f in expected),
              flush=True)
    finally:
        pages.stop()


def dialog_left_open(tree, Atspi, program, failures):
    """Leaves the About box open: the SIGTERM that follows must still end
    the program at once and cleanly."""
    app, frame = main_window(tree, Atspi, program, failures)
    if frame is None:
        return
    item = one(tree, frame, Scope("menu", "Hilfe"), "menu item", "Info ...")
    if failures.check(item is not None and tree.press(item), "stop: 'Info ...' cannot be pressed"):
        failures.check(wait_until(lambda: window(tree, app, "dialog", "About Vistrel")),
                       "stop: the About box does not show")


def english_run(tree, Atspi, program, failures, module):
    app, frame = main_window(tree, Atspi, program, failures)
    if frame is None:
        return
    where = "main window (English module)"
    count = check_all_named(tree, frame, failures, where)
    print("%s: %d controls checked for names" % (where, count), flush=True)
    check_table(tree, frame, MAIN_WINDOW_EN, failures, where)
    check_no_german(tree, frame, module, failures, where)
    # The tooltip, which GTK gives as the description, shows the short part
    # of the hint, as the name does. A toolbar item (the button's parent)
    # holds its button's tooltip.
    for scope, name in [(EN_ADDRESS_BAR, "Back"), (EN_ADDRESS_BAR, "Go"),
                        (EN_LOG_PANEL, "Close log"), (TOOLBAR, "New")]:
        button = one(tree, frame, scope, "push button", name)
        description = button and (button.get_description() or button.get_parent().get_description())
        failures.check(description == name, "tooltip of %r is %r, not the short part of the "
                       "hint" % (name, description))
    dialog_by(tree, app, frame, failures, (Scope("menu", "Extras"), "menu item", "Options"),
              "Options", OPTIONS_DIALOG_EN, "Cancel",
              also=lambda tree, app, dialog, failures, where: check_no_german(
                  tree, dialog, module, failures, where))
    dialog_by(tree, app, frame, failures, (Scope("menu", "File"), "menu item", "Open"),
              "Open file", OPEN_DIALOG_EN, "Cancel", role="file chooser", own_controls=False,
              also=lambda *args: toolkit_speaks(*args, "Other Locations"))


def report_bad_filter_width(tree, app, dialog, failures, where):
    """Applying a filter width that is no number shows an error box, which
    can be read and closed by name; the old width is then put back."""
    Atspi = tree.Atspi
    field = one(tree, dialog, ADVANCED_TAB, "text", "Pixel")
    apply = one(tree, dialog, DIALOG, "push button", "Übernehmen")
    if not failures.check(field is not None and apply is not None,
                          "%s: no 'Pixel' field or 'Übernehmen' button" % where):
        return
    old = Atspi.Text.get_text(field, 0, -1)
    Atspi.EditableText.set_text_contents(field, "abc")
    failures.check(wait_until(lambda: tree.has_state(apply, Atspi.StateType.SENSITIVE)),
                   "%s: 'Übernehmen' is not enabled after an edit" % where)
    dialog_by(tree, app, dialog, failures, (DIALOG, "push button", "Übernehmen"),
              "Vistrel", ERROR_BOX, "OK", role="alert",
              also=lambda tree, app, box, failures, where: failures.check(
                  any("abc" in (n.get_name() or "") for n, _ in tree.walk(box)),
                  "%s: the error box does not name the wrong text" % where))
    Atspi.EditableText.set_text_contents(field, old)


def choose_tab(tree, app, dialog, failures, where):
    """Choosing the tab 'Snapshot' by name shows its folder field, whose
    button opens the folder browser."""
    pages, _ = resolve(tree, dialog, PAGES)
    if not failures.check(pages is not None, "%s: no tab list" % where):
        return
    names = [(c.get_name() or "") for c in tree.children(pages)]
    if not failures.check("Snapshot" in names, "%s: no tab 'Snapshot' in %r" % (where, names)):
        return
    folder = one(tree, dialog, SNAPSHOT_TAB, "text", "Verzeichnis")
    failures.check(folder is not None and not tree.showing(folder),
                   "%s: the folder field shows before its tab is chosen" % where)
    pages.get_selection_iface().select_child(names.index("Snapshot"))
    shown = wait_until(lambda: tree.showing(one(tree, dialog, SNAPSHOT_TAB, "text",
                                                  "Verzeichnis")))
    if failures.check(shown, "%s: choosing the tab 'Snapshot' does not show 'Verzeichnis'"
                      % where):
        dialog_by(tree, app, dialog, failures,
                  (SNAPSHOT_TAB, "push button", "Snapshots speichern unter ..."),
                  "Snapshots speichern unter ...", FOLDER_DIALOG, "Abbrechen",
                  role="file chooser", own_controls=False,
                  also=lambda *args: toolkit_speaks(*args, "Andere Orte"))
    pages.get_selection_iface().select_child(names.index("Browser"))


def main(argv):
    if len(argv) == 4 and argv[1] == "--session":
        return session(argv[2], argv[3])
    if len(argv) == 2:
        return guard(argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
