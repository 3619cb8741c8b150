#pragma once

#include "satellites/common/satellite_window.h"

namespace ad::satellites::vouchchain {

// "凭证串联": the voucher folder and the chaining of its vouchers.
class Tkmchuanf : public ChainWindow {
    Q_OBJECT
public:
    explicit Tkmchuanf(QWidget *parent = nullptr);
    void Button2Click() { runChain(); }
};

} // namespace ad::satellites::vouchchain
