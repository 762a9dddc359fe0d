/*
 * Combines word wrap with an Ignored horizontal policy, which makes layouts disregard the label's
 * preferred width; the vertical policy is kept.
 */
#include "app/shell/line_label.hpp"

#include <QLabel>
#include <QSizePolicy>

void keep_within_width(QLabel* label) {
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
}
