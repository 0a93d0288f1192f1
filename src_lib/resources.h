#ifndef TARVEL_RESOURCES_H
#define TARVEL_RESOURCES_H

#include <map>
#include <string>

// Resource name -> count, ordered by name.
class Resources {
public:
  Resources() = default;
  Resources(const std::map<std::string, int>& resources) : resource_map(resources) {}

  // The wrapped map itself: callers iterate it in place.
  std::map<std::string, int>& getResourceMap() { return resource_map; }
  const std::map<std::string, int>& getResourceMap() const { return resource_map; }

  // 0 for an absent name; never inserts.
  int getResourceCount(const std::string& name) const {
    auto it = resource_map.find(name);
    return it == resource_map.end() ? 0 : it->second;
  }

private:
  std::map<std::string, int> resource_map;
};

#endif
