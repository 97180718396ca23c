// Building blocks of the picture tests: the program's own picture files,
// and little-endian fields for the files the tests make up.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace testfiles {

inline QByteArray Asset(const char* name) {
  QFile file(QStringLiteral(DORVO_SOURCE_DIR "/assets/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

inline void Put(QByteArray& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace testfiles
