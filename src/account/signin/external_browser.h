#pragma once

#include <QUrl>

namespace velstrom {

// Opens a page in the user's browser. The desktop uses the system's handler;
// tests drive the page themselves.
class ExternalBrowser {
public:
    virtual ~ExternalBrowser() = default;
    virtual bool open(const QUrl &url) = 0;
};

} // namespace velstrom
