#pragma once

#include "s3/S3ListedObject.h"

#include <QList>
#include <QStringList>

// Everything under one prefix, gathered over every page, in the server's (key) order.
struct S3Listing {
    QList<S3ListedObject> objects;
    // The "folders" one level down, each ending in the delimiter; empty when listed without a delimiter.
    QStringList prefixes;
};
