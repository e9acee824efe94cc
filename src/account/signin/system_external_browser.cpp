/*
 * Passes http and https addresses to the desktop's URL handler and reports whether it took them.
 */
#include "account/signin/system_external_browser.h"

#include "account/signin/sign_in_log.h"

#include <QDesktopServices>

namespace velstrom {

bool SystemExternalBrowser::open(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        qCWarning(lcSignIn) << "refusing to open a non-web address in the browser, scheme" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace velstrom
