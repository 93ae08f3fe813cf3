// The line at the window's foot: the active branch and the last update, as
// the log of the runs tells it, with an undo after it when there is one.
#pragma once

#include <optional>

#include <QString>

#include "report/RunStatus.h"
#include "update/Context.h"

// "Filial 1, CNPJ 12.345.678/0001-95. Última atualização: 2024-01-15
// 10:32:15, concluída (edição 42). Desfazer em 2024-01-15 11:00:00:
// concluído."
QString statusLineText(const update::Context& context, const std::optional<report::LastRun>& last);
