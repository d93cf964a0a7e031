#pragma once
// What a window's page may do beyond showing itself: the permissions it is granted, and
// the page made for an address from elsewhere, which gets nothing of the program.

#include <string>

class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace webview {

// How a window of our own pages was asked to go somewhere. The engine tells a link the
// user clicked from a script's `location.href` by neither the navigation's type nor
// anything else, so only a new window tells whether the user asked: a link with a target
// or a button's `window.open` while the user clicks it.
enum class OwnRequest {
  navigation,         // the window itself, its main frame or a frame
  user_new_window,    // a new window, while the user clicks
  script_new_window,  // a new window a script asked for by itself
};

// What a window of our own pages does with a request.
enum class OwnNavigation {
  load,          // one of our own pages (ombrik://localhost/)
  open_outside,  // a web address the user clicked: the desktop's browser opens it, the window stays
  refuse,        // anything else: the window stays where it is
};
OwnNavigation own_window_navigation(const QUrl& url, OwnRequest how);

// The page of a window of our own pages, in `profile` (the default one when null): it
// goes nowhere but our own pages (see `own_window_navigation`), whatever asks it to.
QWebEnginePage* make_own_page(QWebEngineProfile* profile, QWidget* view);

// Answers every permission request of the page: the microphone for our own pages only
// (the sound output list needs it to see the outputs' names), everything else denied.
// A page from elsewhere is denied everything.
void answer_permission_requests(QWebEnginePage* page, bool own_pages);

// Whether a permission is granted: audio capture asked by ombrik://localhost, on a page
// of ours.
bool permission_granted(bool own_pages, const QUrl& origin, int feature);

// A page for an outside address in a profile of its own, off the record and without our
// scheme: no popups, no downloads, no permissions, and its console is never logged. The
// profile goes once the page has. Made on the event loop's thread.
QWebEnginePage* make_outside_page(QWidget* view);

// Whether a window built for an outside address may be sent there: http or https.
bool outside_address_allowed(const QUrl& url);

}  // namespace webview
