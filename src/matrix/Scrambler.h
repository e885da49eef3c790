#pragma once

#include <QByteArray>
#include <QtGlobal>

// The byte-wise stream scrambler of matrix files and their Russian supplements. It XORs a key
// stream into the data, so the same routine scrambles and unscrambles. Every file starts the
// stream afresh.
void ScrambleDmx(char* data, qsizetype size);
inline void ScrambleDmx(QByteArray& data)
{
    ScrambleDmx(data.data(), data.size());
}
