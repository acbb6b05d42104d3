import QtQuick
import Orvi

// A choices field: a drop-down preselected on the stored value.
CustomDropDownFormField {}
