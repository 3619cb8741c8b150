#pragma once

#include "satellites/common/satellite_window.h"

namespace ad::satellites::acctchain {

// "科目串联": the package folder and the chaining of its accounts.
class Tkmchuanf : public ChainWindow {
    Q_OBJECT
public:
    explicit Tkmchuanf(QWidget *parent = nullptr);
    void Button1Click() { runChain(); }
};

} // namespace ad::satellites::acctchain
