#pragma once

#include "desktop/screenshot_tour.h"

namespace velstrom {

class TransfersPagesRuntime;

// Sample devices, friends, a QR session, rows being sent and received files
// for the screenshot tour, and the page setup that shows each variant.
void seedTransfersForTour(TransfersPagesRuntime &transfers);
void setUpTransfersTourPage(TransfersPagesRuntime &transfers, const ScreenshotTour::Page &page);
// The join screen in the state the tour names ("joined" or "failed").
void setUpTransferJoinForTour(TransfersPagesRuntime &transfers, const QString &state);

} // namespace velstrom
