#pragma once

#include <QString>

namespace veldorn {

// Makes Roboto the application's default font when the system has it (fonts-roboto); otherwise the
// platform's default font stays. Also registers the icon font. Call once after the QGuiApplication
// exists and before the window is loaded.
void installApplicationFont();

// The family of the icon font built into the library (":/fonts/MaterialIcons-Regular.ttf"),
// registered with the application on the first call.
[[nodiscard]] QString iconFontFamily();

} // namespace veldorn
