// Static items of a panel: texts, multi-line texts and line or box
// characters that take no input.
#pragma once

#include "runtime/base/base.h"

// The value of setting "?RGB": -1 when the setting is absent, else its first
// digit. Read once per process; the window layer asks for it when it starts.
// The text drawing fills a text item's background only while it is below 2.
i16 sta_SettingRgb();
