/*
 * Holds a device's control vocabulary: CommandTable finds names, dispatches one typed line to an
 * action or knob and renders help, while each builder wraps a pointer to a device field in a Knob
 * whose set parses and checks text and whose get formats the current value. The lambdas keep that
 * raw pointer, so the field must outlive the table, and the optional changed callback runs only
 * after a value was accepted.
 */
#include "core/knobs.h"

#include <cmath>

#include "core/text.h"

namespace devsim {

const Knob* CommandTable::knob(const QString& name) const {
  for (const auto& k : knobs_)
    if (k.name == name) return &k;
  return nullptr;
}

const Action* CommandTable::action(const QString& name) const {
  for (const auto& a : actions_)
    if (a.name == name) return &a;
  return nullptr;
}

QString CommandTable::run(const QString& line, QStringList* out) const {
  const QString trimmed = line.trimmed();
  // Only the first space splits: "canister in" gives name "canister" and rest "in".
  const qsizetype space = trimmed.indexOf(' ');
  const QString name = space < 0 ? trimmed : trimmed.left(space);
  const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
  // Actions are tried first, so an action shadows a knob of the same name.
  if (const Action* a = action(name)) return a->run(rest, out);
  if (const Knob* k = knob(name)) {
    // A bare name only reports; a rejected value returns the error, adds no output and leaves the
    // old value.
    if (!rest.isEmpty()) {
      const QString error = k->set(rest);
      if (!error.isEmpty()) return error;
    }
    // Reports get rather than the typed text, so "silent yes" answers "silent on".
    out->append(QString("%1 %2").arg(k->name, k->get()));
    return {};
  }
  return QString("unknown command \"%1\" (try help)").arg(name);
}

QStringList CommandTable::helpLines() const {
  QStringList lines;
  for (const auto& a : actions_)
    lines << QString("%1%2  %3").arg(a.name, a.args.isEmpty() ? QString() : " " + a.args, a.help);
  for (const auto& k : knobs_) lines << QString("%1 [%2]  %3").arg(k.name, k.valueName, k.help);
  return lines;
}

Knob switchKnob(const QString& name, const QString& help, bool* target, std::function<void()> changed) {
  return {name, "on|off", help,
          [=](const QString& v) -> QString {
            const auto b = parseSwitch(v);
            if (!b) return QString("%1 takes on or off").arg(name);
            *target = *b;
            if (changed) changed();
            return {};
          },
          [=] { return QString(*target ? "on" : "off"); }};
}

Knob intKnob(const QString& name, const QString& valueName, const QString& help, int* target, int min,
             int max, std::function<void()> changed) {
  return {name, valueName, help,
          [=](const QString& v) -> QString {
            bool ok = false;
            const int value = v.toInt(&ok);
            // Bounds are inclusive and toInt refuses fractions: with 0 to 10, "10" passes, while
            // "11" and "2.5" fail.
            if (!ok || value < min || value > max)
              return QString("%1 takes a whole number from %2 to %3").arg(name).arg(min).arg(max);
            *target = value;
            if (changed) changed();
            return {};
          },
          [=] { return QString::number(*target); }};
}

Knob doubleKnob(const QString& name, const QString& valueName, const QString& help, double* target,
                double min, double max) {
  return {name, valueName, help,
          [=](const QString& v) -> QString {
            bool ok = false;
            const double value = v.toDouble(&ok);
            if (!ok || !std::isfinite(value) || value < min || value > max)
              return QString("%1 takes a number from %2 to %3").arg(name).arg(min).arg(max);
            *target = value;
            return {};
          },
          [=] { return QString::number(*target, 'g', 10); }};
}

Knob bytesKnob(const QString& name, const QString& valueName, const QString& help, QByteArray* target) {
  return {name, valueName, help,
          [=](const QString& v) -> QString {
            bool ok = false;
            const QByteArray bytes = unescapeText(v, &ok);
            if (!ok) return QString("%1: malformed escape in \"%2\"").arg(name, v);
            *target = bytes;
            return {};
          },
          [=] { return QString::fromLatin1(escapeBytes(*target)); }};
}

Knob choiceKnob(const QString& name, const QStringList& choices, const QString& help, QString* target,
                std::function<void()> changed) {
  return {name, choices.join('|'), help,
          [=](const QString& v) -> QString {
            // Trimmed and lower-cased before the exact match, so choices must be listed in lower
            // case for any of them to match.
            const QString value = v.trimmed().toLower();
            if (!choices.contains(value)) return QString("%1 takes %2").arg(name, choices.join(", "));
            *target = value;
            if (changed) changed();
            return {};
          },
          [=] { return *target; }};
}

}  // namespace devsim
