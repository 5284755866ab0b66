#pragma once

#include <memory>

class QApplication;
class WOzMainWindow;

// A complete stand-in host on the application object: its property "isHeadless", the settings
// identity, the main window with its toolbar, scene, view, undo stack and tools manager, and the
// host's service objects. The main window is not shown; the caller decides.
struct TOzHost
{
    // Keeps an organization and application name the application already has (tests set their
    // own); otherwise names the host's.
    explicit TOzHost(QApplication& aApplication, bool aHeadless = false);
    ~TOzHost();

    std::unique_ptr<WOzMainWindow> mainWindow;
};
