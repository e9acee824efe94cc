#pragma once

#include "account/desktop_pairing_service.h"

#include <QString>

#include <optional>

namespace velstrom {

// What the pairing card shows for the current code record (none when the
// agent could not be reached).
class PairingCodeView {
public:
    static inline const QString noCode = QStringLiteral("------");
    // Six middle dots: the card's placeholder while a new code is on its way.
    static inline const QString placeholderCode = QString(6, QChar(0x00B7));
    static constexpr int placeholderExpiresIn = 600;

    explicit PairingCodeView(std::optional<DesktopPairingCode> code);

    // "mm:ss" with minutes held to 0..99 and seconds to 0..59.
    static QString formatTimer(int seconds);

    // A six-character code with two spaces between its characters.
    QString displayedCode() const;
    bool expired() const;
    bool copyEnabled() const;
    // Only a six-character code goes to the clipboard.
    bool copyable() const;
    QString statusText() const;
    // "PC ID: " and the agent id's first six characters, or empty without an id.
    QString pcIdText() const;

private:
    std::optional<DesktopPairingCode> m_code;
};

} // namespace velstrom
