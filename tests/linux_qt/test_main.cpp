// The pictures need a GUI application; the tests need no display.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own event dispatcher: GLib's does not deliver posted events to an
  // event loop nested in one (the menu's tests run their steps that way).
  qputenv("QT_NO_GLIB", "1");
  QGuiApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
