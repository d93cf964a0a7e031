/*
 * Builds the program's web windows and keeps a process-wide table of them by label. A builder
 * fills a spec, and the build runs on the event loop's thread: it checks the spec, makes the view
 * and its page, wires scripts, bridge and handlers, registers the window and only then loads the
 * address. The table and the handles given to callers share one slot per window, whose widget
 * pointer turns null when the window is deleted, so a handle kept too long is harmless. Calls from
 * other threads are carried over to the event loop before they touch a widget. Persistent profiles
 * are shared by folder and freed last, once all windows are gone.
 */
#include "webview/window.h"

#include <map>
#include <mutex>
#include <vector>

#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/window.h"
#include "webview/app.h"
#include "webview/asset_scheme.h"
#include "webview/bridge.h"
#include "webview/engine_env.h"
#include "webview/gui_thread.h"
#include "webview/page_guard.h"

namespace webview {

namespace detail {
// Shared by the table and every handle to the window, so it can outlive the widget. The label and
// the outside mark are set before the slot enters the table and not changed after, so they are
// read without the lock.
struct WindowSlot {
  std::string label;
  QPointer<QWidget> widget;  // read and written on the event loop's thread only
  bool outside = false;      // built for an address from elsewhere
};
}  // namespace detail

namespace {

// Guards the table, not the widgets in it. It must not be held while a window is deleted: the
// window's destroyed handler locks it again, and a std::mutex locked twice by one thread
// deadlocks.
std::mutex g_windows_mutex;
// The transparent comparison lets a string_view be looked up without making a string. Iteration
// goes in label order, which decides the window eval_text_in_page picks first.
std::map<std::string, std::shared_ptr<detail::WindowSlot>, std::less<>> g_windows;

// Persistent profiles by folder; made, used and freed on the event loop's thread only,
// after every page that uses them.
std::map<std::string, QWebEngineProfile*> g_profiles;

// Windows that name the same folder share one profile, and so its storage. The key is the text as
// given: two spellings of one folder would make two profiles on it. Names count up with the table
// (ombrik-0, ombrik-1) and stay distinct because entries are never removed singly.
QWebEngineProfile* persistent_profile(const std::string& dir) {
  if (const auto it = g_profiles.find(dir); it != g_profiles.end()) return it->second;
  const QString path = QString::fromStdString(dir);
  // A named profile keeps its storage on disk; the name only has to be unique here.
  auto* profile = new QWebEngineProfile(QStringLiteral("ombrik-%1").arg(g_profiles.size()));
  profile->setPersistentStoragePath(path);
  profile->setCachePath(path + QStringLiteral("/cache"));
  // Scheme handlers belong to a profile, so each new one needs its own before a page in it can
  // load our addresses.
  install_asset_scheme_handler(profile);
  g_profiles.emplace(dir, profile);
  return profile;
}

QWebEngineScript page_script(const QString& name, const std::string& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(QString::fromStdString(source));
  // Runs before the page's own scripts and in their world, so they can use what this script
  // defines; frames inside the page do not get it.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

// The default also takes in a normal end, so the caller has to filter that out first.
std::string render_gone_status(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::CrashedTerminationStatus: return "crashed";
    case QWebEnginePage::KilledTerminationStatus: return "killed";
    default: return "abnormal";
  }
}

// Runs on the event loop's thread. Every check that can fail comes before the view is made, so a
// refused build leaves nothing to free.
Result<WindowRef> build_on_gui(const WindowSpec& spec) {
  const AppSpec* app = detail::running_app();
  if (!app) return make_error("the application is not running");
  // The DevTools port is the process's, opened once by its engine: a window's arguments
  // may lack it (the shell keeps it out of the variable its children inherit).
  if (without_devtools_port(spec.browser_args) != without_devtools_port(app->browser_args)) {
    return make_error("the web engine runs with other browser arguments than window " + spec.label + " asks for");
  }
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    // The lock is released before the label is entered further down. No other build can take the
    // label in between, since entries are added only here, on this one thread.
    if (g_windows.count(spec.label)) return make_error("a window labelled " + spec.label + " already exists");
  }
  if (!spec.outside_url.empty() && !outside_pages_allowed()) {
    return make_error("window " + spec.label + " shows no page from elsewhere: the web engine runs without its sandbox");
  }
  if (!spec.outside_url.empty() &&
      !outside_address_allowed(QUrl(QString::fromStdString(spec.outside_url), QUrl::StrictMode))) {
    return make_error("window " + spec.label + " may load only an http or https address");
  }

  auto* view = new QWebEngineView();
  Qt::WindowFlags flags = Qt::Window;
  if (!spec.decorations) flags |= Qt::FramelessWindowHint;
  if (spec.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (!spec.focused) flags |= Qt::WindowDoesNotAcceptFocus;
  view->setWindowFlags(flags);
  // Focus is refused at each level: the window flag above, no activation when shown, and no focus
  // policy for the widget.
  if (!spec.focused) {
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setFocusPolicy(Qt::NoFocus);
  }
  if (spec.transparent) {
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setStyleSheet("background: transparent");
  }
  view->setWindowTitle(QString::fromStdString(spec.title));

  const bool outside = !spec.outside_url.empty();
  if (outside) {
    view->setPage(make_outside_page(view));
  } else {
    view->setPage(make_own_page(spec.storage_dir.empty() ? nullptr : persistent_profile(spec.storage_dir), view));
  }
  QWebEnginePage* page = view->page();
  if (!outside) answer_permission_requests(page, true);
  // The translucent widget is not enough, as the page paints an opaque background of its own by
  // default.
  if (spec.transparent) page->setBackgroundColor(Qt::transparent);
  if (spec.play_without_gesture) page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  int n = 0;
  if (!outside) page->scripts().insert(page_script("ombrik_bridge", app->context.bridge_script));
  // An outside page gets these too, in its main world where its own scripts can see them, so they
  // must hold nothing that page may not know.
  for (const std::string& source : spec.init_scripts) {
    page->scripts().insert(page_script(QString("ombrik_init_%1").arg(n++), source));
  }
  // Connected only when set, because calling an empty std::function throws. The view as context
  // ends the connection with the window.
  if (spec.load_finished) QObject::connect(page, &QWebEnginePage::loadFinished, view, spec.load_finished);
  if (spec.title_changed) {
    QObject::connect(page, &QWebEnginePage::titleChanged, view,
                     [handler = spec.title_changed](const QString& title) { handler(title.toStdString()); });
  }
  // Qt gives the channel's transport to every document the page loads, and offers no
  // hook that runs before a new document's frame is made, so a page from elsewhere (an
  // overlay sent to another address) sees the transport too: taking the channel off
  // when a navigation starts comes after that frame got it, and leaves the way back to
  // our own page without one. The guard is therefore the bridge object itself, the one
  // object on the channel: it takes calls only from our own pages and sends an answer only
  // while the page is still one of ours, so such a page can call nothing and hears
  // nothing but the refusals of its own calls.
  if (!outside) {
    auto* channel = new QWebChannel(page);
    channel->registerObject(kBridgeObjectName, new PageBridge(&app->commands, page, spec.label));
    page->setWebChannel(channel);
  }

  view->resize(spec.inner_w, spec.inner_h);
  if (!spec.resizable) view->setFixedSize(spec.inner_w, spec.inner_h);
  // Made after the window flags, since changing those on an existing native window can recreate
  // it, and before the move, which needs its handle. A hidden move also spares the user a jump.
  view->winId();  // the native window exists from here on, shown or not
  if (spec.position) platform::move_window(native_handle(view), spec.position->x, spec.position->y);

  auto slot = std::make_shared<detail::WindowSlot>();
  slot->label = spec.label;
  slot->widget = view;
  slot->outside = outside;
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows.emplace(spec.label, slot);
  }
  // Takes the label by value, as the view is already being destroyed when this runs. The label was
  // unique at build, so the entry erased is this window's own.
  QObject::connect(view, &QObject::destroyed, [label = spec.label] {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows.erase(label);
  });

  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                   [view, handler = spec.render_gone](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     if (status == QWebEnginePage::NormalTerminationStatus) return;
                     const RenderGone gone{render_gone_status(status), code};
                     // The view is used right after the handler, so a handler that closes the
                     // window must return false.
                     if (!handler || handler(gone)) view->reload();
                   });

  // Comes after scripts, channel and handlers, so the first document has them all and its load
  // result is not missed.
  view->load(outside ? QUrl(QString::fromStdString(spec.outside_url), QUrl::StrictMode) : page_url(spec.page));
  if (spec.visible) {
    if (spec.focused) {
      view->show();
    } else {
      platform::show_no_activate(native_handle(view));
    }
  }
  return WindowRef(slot);
}

}  // namespace

const std::string& WindowRef::label() const { return slot_->label; }

// Compares the slot as well as the label: a later window under the same label does not bring an
// old handle back to life.
bool WindowRef::exists() const {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  const auto it = g_windows.find(slot_->label);
  return it != g_windows.end() && it->second == slot_;
}

// False covers both a widget already gone and a call that gave no result. The slot is copied so
// that it lives as long as the queued work.
bool WindowRef::run(const std::function<void(QWidget*)>& work) const {
  auto slot = slot_;
  auto done = call_on_gui<bool>([slot, work] {
    if (!slot->widget) return false;
    work(slot->widget.data());
    return true;
  });
  return done.value_or(false);
}

bool WindowRef::run_native(const std::function<void(platform::NativeWindow)>& work) const {
  // Capturing by reference is fine here because run waits for the work to end.
  return run([&work](QWidget* w) { work(native_handle(w)); });
}

// On the event loop's thread the script is handed to the page at once; from elsewhere it is
// posted, and dropped if the window has gone by then.
void WindowRef::eval(std::string script) const {
  auto slot = slot_;
  auto run_script = [slot, script = std::move(script)] {
    if (auto* view = qobject_cast<QWebEngineView*>(slot->widget.data())) {
      view->page()->runJavaScript(QString::fromStdString(script));
    }
  };
  if (on_gui_thread()) {
    run_script();
  } else {
    post_to_gui(std::move(run_script));
  }
}

bool eval_text_in_page(std::string_view address_prefix, const std::string& script,
                       std::function<void(std::optional<std::string>)> done) {
  std::vector<std::shared_ptr<detail::WindowSlot>> shown;
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    for (const auto& [label, slot] : g_windows) shown.push_back(slot);
  }
  const QString prefix = QString::fromUtf8(address_prefix.data(), static_cast<qsizetype>(address_prefix.size()));
  for (const auto& slot : shown) {
    auto* view = qobject_cast<QWebEngineView*>(slot->widget.data());
    // Outside windows are skipped whatever their address, so the script never runs in them. The
    // comparison uses the fully encoded address, so the prefix must be encoded too.
    if (!view || slot->outside || !view->page()->url().toString(QUrl::FullyEncoded).startsWith(prefix)) continue;
    view->page()->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                                [done = std::move(done)](const QVariant& value) {
                                  // No conversion is made: a script ending in "5" gives that text,
                                  // one ending in the number 5 gives none, as does one that
                                  // throws.
                                  if (value.typeId() == QMetaType::QString) {
                                    done(value.toString().toStdString());
                                  } else {
                                    done(std::nullopt);
                                  }
                                });
    // Stopping at the first match is also what allows `done` to be moved inside the loop.
    return true;
  }
  return false;
}

bool WindowRef::navigate(const std::string& url) const {
  auto slot = slot_;
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  const auto sent = call_on_gui<bool>([slot, target] {
    auto* view = qobject_cast<QWebEngineView*>(slot->widget.data());
    if (!view) return false;
    // The rule follows what the window was built for, not what it shows now: an outside window
    // cannot be sent to our pages, nor one of ours to a web address.
    if (slot->outside ? !outside_address_allowed(target) : !is_own_page(target)) return false;
    view->load(target);
    return true;
  });
  return sent.value_or(false);
}

bool WindowRef::close() const {
  auto slot = slot_;
  const auto closed = call_on_gui<bool>([slot] {
    if (!slot->widget) return false;
    // Deletes at once, not later, so the label is free again when this returns. A second close
    // finds a null widget and returns false.
    delete slot->widget.data();
    return true;
  });
  return closed.value_or(false);
}

std::optional<WindowRef> find_window(std::string_view label) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  const auto it = g_windows.find(label);
  if (it == g_windows.end()) return std::nullopt;
  return WindowRef(it->second);
}

// For a widget without a native window yet, winId makes one.
platform::NativeWindow native_handle(QWidget* widget) {
  return widget ? static_cast<platform::NativeWindow>(widget->winId()) : 0;
}

void eval_in_window(std::string_view label, std::string script) {
  if (auto window = find_window(label)) window->eval(std::move(script));
}

WindowBuilder::WindowBuilder(std::string label, std::string page) {
  spec_.label = std::move(label);
  spec_.page = std::move(page);
}

WindowBuilder& WindowBuilder::title(std::string title) { spec_.title = std::move(title); return *this; }
WindowBuilder& WindowBuilder::inner_size(int32_t w, int32_t h) { spec_.inner_w = w; spec_.inner_h = h; return *this; }
WindowBuilder& WindowBuilder::resizable(bool on) { spec_.resizable = on; return *this; }
WindowBuilder& WindowBuilder::visible(bool on) { spec_.visible = on; return *this; }
WindowBuilder& WindowBuilder::transparent(bool on) { spec_.transparent = on; return *this; }
WindowBuilder& WindowBuilder::play_without_gesture(bool on) { spec_.play_without_gesture = on; return *this; }
WindowBuilder& WindowBuilder::decorations(bool on) { spec_.decorations = on; return *this; }
WindowBuilder& WindowBuilder::always_on_top(bool on) { spec_.always_on_top = on; return *this; }
WindowBuilder& WindowBuilder::focused(bool on) { spec_.focused = on; return *this; }
WindowBuilder& WindowBuilder::browser_args(std::string args) { spec_.browser_args = std::move(args); return *this; }
WindowBuilder& WindowBuilder::storage(std::string dir) { spec_.storage_dir = std::move(dir); return *this; }
WindowBuilder& WindowBuilder::on_render_gone(std::function<bool(const RenderGone&)> handler) {
  spec_.render_gone = std::move(handler);
  return *this;
}
// When not empty, this address is loaded and the page given to the constructor is ignored.
WindowBuilder& WindowBuilder::outside_url(std::string url) { spec_.outside_url = std::move(url); return *this; }
WindowBuilder& WindowBuilder::position(Point at) { spec_.position = at; return *this; }
WindowBuilder& WindowBuilder::on_load_finished(std::function<void(bool ok)> handler) {
  spec_.load_finished = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_title_changed(std::function<void(const std::string& title)> handler) {
  spec_.title_changed = std::move(handler);
  return *this;
}
// Adds to the list, where the other setters replace the earlier value.
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  spec_.init_scripts.push_back(std::move(script));
  return *this;
}

// Works on a copy, so the builder is unchanged and can build again once the label is free. An
// empty outer result means the call did not run; the inner one carries the build's own error.
Result<WindowRef> WindowBuilder::build() const {
  const WindowSpec spec = spec_;
  auto built = call_on_gui<Result<WindowRef>>([spec] { return build_on_gui(spec); });
  if (!built) return make_error("the application is not running");
  return std::move(*built);
}

void close_all_windows() {
  std::vector<std::shared_ptr<detail::WindowSlot>> all;
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    // Copied out first because each deletion locks the mutex and erases from this very table.
    for (auto& [_, slot] : g_windows) all.push_back(slot);
  }
  // Pages go before their profiles, and both before the application and its engine.
  for (auto& slot : all) delete slot->widget.data();
  for (auto& [_, profile] : g_profiles) delete profile;
  g_profiles.clear();
}

}  // namespace webview
