#pragma once

#include "desktop/screenshot_tour.h"

namespace velstrom {

class SocialRuntime;

// Sample people, a public profile and the user's own profile for the
// screenshot tour, and the page setup that shows each page's variant.
void seedSocialForTour(SocialRuntime &social);
void setUpSocialTourPage(SocialRuntime &social, const ScreenshotTour::Page &page);

} // namespace velstrom
