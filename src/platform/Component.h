#pragma once

// Components in the framework's sense: an owner owns and destroys its children; any
// component can ask another to tell it when that one goes away, so plain pointers between
// components can be cleared in time.

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

enum class TOperation : uint8_t { opInsert = 0, opRemove = 1 };

enum class TComponentStateItem : uint8_t {
  csLoading = 0,
  csReading = 1,
  csWriting = 2,
  csDestroying = 3,
  csDesigning = 4,
};

class TComponentState {
 public:
  bool Contains(TComponentStateItem item) const { return (bits_ & Bit(item)) != 0; }
  void Include(TComponentStateItem item) { bits_ |= Bit(item); }
  void Exclude(TComponentStateItem item) { bits_ &= static_cast<uint8_t>(~Bit(item)); }
  bool operator==(const TComponentState&) const = default;

 private:
  static constexpr uint8_t Bit(TComponentStateItem item) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(item));
  }
  uint8_t bits_ = 0;
};

class TComponent : public TObject {
 public:
  // Inserts the new component into AOwner's list (which notifies the owner's components
  // with opInsert). A component created by a designing owner is designing too. A component
  // with an owner must have been created with new: the owner deletes it.
  explicit TComponent(TComponent* AOwner);
  // Marks this component and its owned components csDestroying, sends opRemove to every
  // component registered for free-notification, destroys the owned components (last
  // first), then leaves the owner's list, which sends opRemove to the owner's components.
  // By the time a receiver hears opRemove about a destroyed component, that component is
  // half destroyed: receivers may only compare its address with the pointers they keep
  // and clear them, never call it or read it.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  const std::string& Name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  TComponentState ComponentState() const { return state_; }
  // Puts this component and everything it owns into (or out of) the form designer's state.
  void SetDesigning(bool designing);

  // Form streaming: BeginLoading marks this component and its direct children as being
  // read (csLoading, csReading); Loaded (called for each of them once reading ended,
  // children first) clears the mark of that one component only.
  void BeginLoading();
  virtual void Loaded();

  // Asks this component to send Notification(this, opRemove) to AComponent when it is
  // destroyed; registration is mutual, so whichever of the two goes first unregisters.
  // Components of one owner are not registered with each other: they already hear of
  // each other's removal through the owner. Null, this component itself, a repeated
  // registration and any registration while either of the two is being destroyed are
  // ignored (a link made then would outlive the component it points to).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Takes AComponent into this component's list and notifies this component's tree with
  // opInsert; a component that has another owner leaves that owner first. Null, a
  // component already owned here, and this component or one of its owners (which would
  // own itself) are ignored.
  void InsertComponent(TComponent* AComponent);
  // Notifies this component's tree with opRemove, then takes AComponent out of the list
  // without destroying it. A component not owned here is ignored.
  void RemoveComponent(TComponent* AComponent);

 protected:
  // Overrides must call the inherited version: it forwards to the owned components and
  // drops the free-notification link with a removed component. A component that joins or
  // leaves the list while the notification is forwarded is not called by that pass.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void RemoveFreeNotifications();
  void DestroyComponents();
  void MarkDestroying();
  bool IsOwnedBy(const TComponent* ancestor) const;

  TComponent* owner_ = nullptr;
  std::string name_;
  TComponentState state_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
};

}  // namespace orvex
