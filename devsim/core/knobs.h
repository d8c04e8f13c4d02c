#pragma once
// Knobs: the settings of a simulated device that tests and people turn, each
// defined once and reachable both as a start option ("--firmware 3.5") and as
// a control command while the device runs ("firmware 3.5"; "firmware" alone
// shows the value). Actions are control commands without a stored value
// ("unplug", "canister in").
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace devsim {

struct Knob {
  QString name;
  QString valueName;  // how the value is written in the help: "VERSION", "on|off"
  QString help;
  // Sets the value; returns an error text, empty on success.
  std::function<QString(const QString& value)> set;
  std::function<QString()> get;
};

struct Action {
  QString name;
  QString args;  // shown in the help, empty when there are none
  QString help;
  // Runs the action with the rest of the line; returns an error text, empty
  // on success. May add output lines.
  std::function<QString(const QString& args, QStringList* out)> run;
};

class CommandTable {
 public:
  void add(Knob knob) { knobs_.push_back(std::move(knob)); }
  void add(Action action) { actions_.push_back(std::move(action)); }

  const Knob* knob(const QString& name) const;
  const Action* action(const QString& name) const;
  const std::vector<Knob>& knobs() const { return knobs_; }
  const std::vector<Action>& actions() const { return actions_; }

  // Runs one control line: a knob with or without a value, or an action.
  // Returns an error text, empty on success.
  QString run(const QString& line, QStringList* out) const;
  QStringList helpLines() const;

 private:
  std::vector<Knob> knobs_;
  std::vector<Action> actions_;
};

// Builders for the common kinds of knob.
Knob switchKnob(const QString& name, const QString& help, bool* target,
                std::function<void()> changed = {});
Knob intKnob(const QString& name, const QString& valueName, const QString& help, int* target,
             int min, int max, std::function<void()> changed = {});
Knob doubleKnob(const QString& name, const QString& valueName, const QString& help, double* target,
                double min, double max);
// A text typed with C escapes (\r, \n, \xHH), kept as bytes.
Knob bytesKnob(const QString& name, const QString& valueName, const QString& help, QByteArray* target);
Knob choiceKnob(const QString& name, const QStringList& choices, const QString& help, QString* target,
                std::function<void()> changed = {});

}  // namespace devsim
