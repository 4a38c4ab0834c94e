#include "platform/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvex {
namespace {

struct Heard {
  const TComponent* receiver;
  const TComponent* about;
  TOperation operation;
};

struct NotificationLog {
  std::vector<Heard> entries;

  long Count(const TComponent* receiver, const TComponent* about, TOperation operation) const {
    return std::count_if(entries.begin(), entries.end(), [&](const Heard& heard) {
      return heard.receiver == receiver && heard.about == about && heard.operation == operation;
    });
  }
  long CountAbout(const TComponent* about) const {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const Heard& heard) { return heard.about == about; });
  }
};

// Records every notification it receives, then does what the framework requires of an
// override: calls the inherited version.
class Listener : public TComponent {
 public:
  Listener(TComponent* owner, NotificationLog& log) : TComponent(owner), log_(log) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    log_.entries.push_back({this, AComponent, Operation});
    TComponent::Notification(AComponent, Operation);
  }

 private:
  NotificationLog& log_;
};

class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, std::string name, std::vector<std::string>& destroyed)
      : TComponent(owner), destroyed_(destroyed) {
    setName(std::move(name));
  }
  ~Tracked() override { destroyed_.push_back(Name()); }

 private:
  std::vector<std::string>& destroyed_;
};

TEST(ComponentOwnership, OwnerDestroysItsComponentsLastFirstWithTheirOwnComponents) {
  std::vector<std::string> destroyed;
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* first = new Tracked(owner.get(), "first", destroyed);
  new Tracked(first, "grandchild", destroyed);
  new Tracked(owner.get(), "second", destroyed);
  new Tracked(owner.get(), "third", destroyed);
  ASSERT_EQ(owner->ComponentCount(), 3);
  ASSERT_EQ(first->Owner(), owner.get());

  owner.reset();

  EXPECT_EQ(destroyed, (std::vector<std::string>{"third", "second", "first", "grandchild"}));
}

TEST(ComponentOwnership, ComponentDeletedFirstLeavesItsOwnersList) {
  std::vector<std::string> destroyed;
  {
    TComponent owner(nullptr);
    auto* first = new Tracked(&owner, "first", destroyed);
    auto* second = new Tracked(&owner, "second", destroyed);
    auto* third = new Tracked(&owner, "third", destroyed);

    delete second;

    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(0), first);
    EXPECT_EQ(owner.Components(1), third);
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "third", "first"}));
}

TEST(ComponentOwnership, InsertComponentMovesAComponentFromItsPreviousOwner) {
  std::vector<std::string> destroyed;
  TComponent new_owner(nullptr);
  {
    TComponent old_owner(nullptr);
    auto* moved = new Tracked(&old_owner, "moved", destroyed);

    new_owner.InsertComponent(moved);

    EXPECT_EQ(old_owner.ComponentCount(), 0);
    ASSERT_EQ(new_owner.ComponentCount(), 1);
    EXPECT_EQ(moved->Owner(), &new_owner);
  }
  EXPECT_TRUE(destroyed.empty()) << "the old owner destroyed a component it no longer owns";
}

TEST(ComponentOwnership, AComponentCannotComeToOwnItselfOrAnOwnerOfItself) {
  TComponent root(nullptr);
  auto* child = new TComponent(&root);
  auto* grandchild = new TComponent(child);

  grandchild->InsertComponent(&root);
  grandchild->InsertComponent(grandchild);
  child->InsertComponent(nullptr);

  EXPECT_EQ(root.Owner(), nullptr);
  EXPECT_EQ(grandchild->Owner(), child);
  EXPECT_EQ(grandchild->ComponentCount(), 0);
  EXPECT_EQ(child->ComponentCount(), 1);
}

TEST(ComponentNotification, InsertionIsBroadcastThroughTheOwnersTree) {
  NotificationLog log;
  Listener form(nullptr, log);
  auto* panel = new Listener(&form, log);
  auto* label = new Listener(panel, log);
  log.entries.clear();

  auto* added = new TComponent(&form);

  EXPECT_EQ(log.Count(&form, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.Count(panel, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.Count(label, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.entries.size(), 3u);
}

TEST(ComponentNotification, RemovalReachesTheOwnersComponentsAndListenersOnOtherOwners) {
  NotificationLog log;
  Listener form(nullptr, log);
  Listener other_form(nullptr, log);
  auto* removed = new TComponent(&form);
  auto* sibling = new Listener(&form, log);
  auto* listener = new Listener(&other_form, log);
  auto* bystander = new Listener(&other_form, log);
  removed->FreeNotification(listener);
  log.entries.clear();

  delete removed;

  EXPECT_EQ(log.Count(&form, removed, TOperation::opRemove), 1);
  EXPECT_EQ(log.Count(sibling, removed, TOperation::opRemove), 1);
  EXPECT_EQ(log.Count(listener, removed, TOperation::opRemove), 1);
  EXPECT_EQ(log.Count(bystander, removed, TOperation::opRemove), 0);
  EXPECT_EQ(log.Count(&other_form, removed, TOperation::opRemove), 0);
}

TEST(ComponentNotification, ComponentsOfOneOwnerHearOfEachOtherOnceThroughTheOwner) {
  NotificationLog log;
  TComponent form(nullptr);
  auto* removed = new TComponent(&form);
  auto* listener = new Listener(&form, log);
  removed->FreeNotification(listener);
  listener->FreeNotification(removed);

  delete removed;

  EXPECT_EQ(log.Count(listener, removed, TOperation::opRemove), 1);
}

TEST(ComponentNotification, FreeNotificationIgnoresRepeatsNullAndItself) {
  NotificationLog log;
  auto source = std::make_unique<Listener>(nullptr, log);
  Listener listener(nullptr, log);
  source->FreeNotification(&listener);
  source->FreeNotification(&listener);
  listener.FreeNotification(source.get());
  source->FreeNotification(nullptr);
  source->FreeNotification(source.get());
  const TComponent* source_address = source.get();

  source.reset();

  EXPECT_EQ(log.Count(&listener, source_address, TOperation::opRemove), 1);
}

TEST(ComponentNotification, RemovedFreeNotificationIsGoneInBothDirections) {
  NotificationLog log;
  auto first = std::make_unique<Listener>(nullptr, log);
  auto second = std::make_unique<Listener>(nullptr, log);
  first->FreeNotification(second.get());

  second->RemoveFreeNotification(first.get());
  const TComponent* first_address = first.get();
  const TComponent* second_address = second.get();
  first.reset();
  second.reset();

  EXPECT_EQ(log.CountAbout(first_address), 0);
  EXPECT_EQ(log.CountAbout(second_address), 0);
}

TEST(ComponentNotification, ListenerDestroyedFirstIsNeverCalledAgain) {
  NotificationLog log;
  Listener form(nullptr, log);
  Listener other_form(nullptr, log);
  auto* source = new Listener(&form, log);
  auto* gone = new Listener(&other_form, log);
  auto* staying = new Listener(&other_form, log);
  source->FreeNotification(gone);
  source->FreeNotification(staying);

  delete gone;
  EXPECT_EQ(log.Count(source, gone, TOperation::opRemove), 1)
      << "registration is mutual, so the source hears of the listener going first";
  log.entries.clear();

  // Under AddressSanitizer a dangling pointer to the deleted listener fails here.
  delete source;

  EXPECT_EQ(log.Count(staying, source, TOperation::opRemove), 1);
  EXPECT_EQ(log.Count(gone, source, TOperation::opRemove), 0);
}

// On hearing that its watched component went, asks the watched component's owner for
// free-notification: that owner is then half way through its own destruction.
class RegistersWithDyingOwner : public TComponent {
 public:
  explicit RegistersWithDyingOwner(TComponent* watched) : TComponent(nullptr), watched_(watched) {
    watched_->FreeNotification(this);
  }
  bool owner_was_destroying = false;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == TOperation::opRemove && AComponent == watched_) {
      TComponent* dying_owner = watched_->Owner();
      owner_was_destroying =
          dying_owner->ComponentState().Contains(TComponentStateItem::csDestroying);
      dying_owner->FreeNotification(this);
      watched_ = nullptr;
    }
    TComponent::Notification(AComponent, Operation);
  }

 private:
  TComponent* watched_;
};

TEST(ComponentNotification, NoFreeNotificationLinkIsMadeWithAComponentBeingDestroyed) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* child = new TComponent(owner.get());
  {
    RegistersWithDyingOwner late_listener(child);

    owner.reset();

    EXPECT_TRUE(late_listener.owner_was_destroying);
    // Leaving the scope destroys late_listener: a link made with the destroyed owner would
    // make it notify freed memory, which AddressSanitizer reports.
  }
}

class DeletesOnInsert : public Listener {
 public:
  DeletesOnInsert(TComponent* owner, NotificationLog& log) : Listener(owner, log) {}
  TComponent* victim = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == TOperation::opInsert && victim != nullptr)
      delete std::exchange(victim, nullptr);
    Listener::Notification(AComponent, Operation);
  }
};

class CreatesOnInsert : public Listener {
 public:
  CreatesOnInsert(TComponent* owner, NotificationLog& log) : Listener(owner, log), log_(log) {}
  bool armed = false;
  Listener* created = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Disarmed first: creating the component broadcasts its own insertion, which comes
    // back here before new returns.
    if (Operation == TOperation::opInsert && armed) {
      armed = false;
      created = new Listener(Owner(), log_);
    }
    Listener::Notification(AComponent, Operation);
  }

 private:
  NotificationLog& log_;
};

TEST(ComponentNotification, BroadcastSurvivesReceiversThatDestroyOrCreateComponents) {
  NotificationLog log;
  TComponent form(nullptr);
  auto* killer = new DeletesOnInsert(&form, log);
  auto* victim = new Listener(&form, log);
  auto* creator = new CreatesOnInsert(&form, log);
  auto* witness = new Listener(&form, log);
  killer->victim = victim;
  creator->armed = true;
  log.entries.clear();

  // Under AddressSanitizer, calling the deleted victim fails here.
  auto* added = new TComponent(&form);

  EXPECT_EQ(log.Count(killer, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.Count(creator, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.Count(witness, added, TOperation::opInsert), 1);
  EXPECT_EQ(log.Count(victim, added, TOperation::opInsert), 0);
  ASSERT_NE(creator->created, nullptr);
  EXPECT_EQ(log.Count(creator->created, added, TOperation::opInsert), 0)
      << "a component that joined during the broadcast was called by it";
  EXPECT_EQ(form.ComponentCount(), 5);
}

TEST(ComponentState, DesigningIsSetThroughTheTreeAndInheritedByNewComponents) {
  TComponent form(nullptr);
  auto* panel = new TComponent(&form);
  auto* label = new TComponent(panel);
  const auto designing = [](const TComponent* component) {
    return component->ComponentState().Contains(TComponentStateItem::csDesigning);
  };
  ASSERT_FALSE(designing(new TComponent(&form)));

  form.SetDesigning(true);
  auto* added_later = new TComponent(panel);

  EXPECT_TRUE(designing(&form));
  EXPECT_TRUE(designing(panel));
  EXPECT_TRUE(designing(label));
  EXPECT_TRUE(designing(added_later));

  form.SetDesigning(false);

  EXPECT_FALSE(designing(label));
  EXPECT_FALSE(designing(added_later));
}

TEST(ComponentState, LoadedClearsTheLoadingMarkOfThatComponentOnly) {
  TComponent form(nullptr);
  auto* first = new TComponent(&form);
  auto* second = new TComponent(&form);
  const auto loading = [](const TComponent* component) {
    const TComponentState state = component->ComponentState();
    return state.Contains(TComponentStateItem::csLoading) &&
           state.Contains(TComponentStateItem::csReading);
  };

  form.BeginLoading();
  ASSERT_TRUE(loading(&form));
  ASSERT_TRUE(loading(first));
  ASSERT_TRUE(loading(second));

  first->Loaded();

  EXPECT_FALSE(loading(first));
  EXPECT_TRUE(loading(second));
  EXPECT_TRUE(loading(&form));
  EXPECT_EQ(first->ComponentState(), TComponentState{});
}

}  // namespace
}  // namespace orvex
