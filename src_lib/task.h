#ifndef TARVEL_TASK_H
#define TARVEL_TASK_H

#include <string>

#include "resources.h"

// A task's resource needs as the configuration file states them.
class Task {
public:
  Task(const std::string& id, const Resources& resources);

  std::string get_task_ID() const;
  Resources get_resources() const;

private:
  std::string task_ID;
  Resources resources;
};

#endif
