// Loans, annuities, cash flows and depreciation.
#include "platform/office/formula_args.h"

namespace ad::office {

namespace {

const FunctionDef kFunctions[] = {{nullptr, nullptr}};

} // namespace

const std::span<const FunctionDef> kFinancialFunctions = std::span<const FunctionDef>(kFunctions).first(0);

} // namespace ad::office
