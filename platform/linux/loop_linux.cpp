// The message box and the event loop on Qt.
#include <QApplication>
#include <QMessageBox>

#include "platform/backend.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/trace.h"

namespace platform {

void ShowMessageBox(const std::string& text, const char* caption) {
  trace::Note("message box caption=" + trace::Quoted(caption) +
              " text=" + trace::Quoted(text.c_str()));
  // OK only, no icon, modal to the whole program.
  QMessageBox box(QMessageBox::NoIcon, linuxqt::ToQString(caption), linuxqt::ToQString(text),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  trace::Note("message box closed");
}

void RunEventLoop() {
  trace::Note("event loop running");
  QApplication::exec();
}

void QuitEventLoop() {
  trace::Note("event loop quit");
  QApplication::quit();
}

}  // namespace platform
