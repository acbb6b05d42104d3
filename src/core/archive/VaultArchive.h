#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The decoded content of a vault archive: its entries in archive order, each with its full name.
struct VaultArchive {
    // One file or folder of the archive; a folder's name ends in "/" and its content is empty.
    struct Entry {
        QString name;
        QByteArray content;
        bool isDirectory = false;
    };

    QList<Entry> entries;
};
