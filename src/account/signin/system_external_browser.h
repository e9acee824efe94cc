#pragma once

#include "account/signin/external_browser.h"

namespace velstrom {

// The user's default browser, through the desktop's URL handler. Only web
// addresses are handed on: a sign-in page is never a file or another scheme.
class SystemExternalBrowser final : public ExternalBrowser {
public:
    bool open(const QUrl &url) override;
};

} // namespace velstrom
