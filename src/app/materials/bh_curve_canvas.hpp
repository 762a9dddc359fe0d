#pragma once
// The B-H data of one material record, built once from the record: a steel's
// magnetisation curve, a magnet's demagnetisation curve with its Br, Hcb and Hcj marks,
// a note when there are no points, or a read-only table when plotting is unavailable.
#include <QWidget>

#include "core/infra/json/json.hpp"

class BHCurveCanvas : public QWidget {
    Q_OBJECT

public:
    explicit BHCurveCanvas(const Json& mat, QWidget* parent = nullptr);
};
