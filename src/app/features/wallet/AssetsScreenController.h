#pragma once

#include "shell/ScreenController.h"

// The wallet screen's asset list: fixed sample rows, so there is nothing to hold.
class AssetsScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AssetsScreenController(QObject* parent = nullptr) : ScreenController(parent) {}
};
