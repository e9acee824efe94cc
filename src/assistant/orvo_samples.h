#pragma once

#include "assistant/orvo_conversation.h"

namespace velstrom {

// A short history for the screenshot tour and the page's pictures: a
// Markdown reply with sources open, and two older chats.
namespace OrvoSamples {
OrvoChatSnapshot history(const QDateTime &now);
}

} // namespace velstrom
