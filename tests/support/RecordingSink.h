#pragma once
// A message sink that records the boxes and questions instead of showing
// them, and answers every question alike.
#include "Messages.h"

#include <functional>
#include <vector>

struct RecordingSink final : IMessageSink {
    explicit RecordingSink(Answer answer = Answer::NotAsked) : answer(answer) {}

    std::vector<BoxContent> boxes;
    std::vector<BoxContent> questions;
    Answer answer; // what every question gets
    // Called with each box and each question once it is recorded: a test's
    // way to note what else was so at that moment.
    std::function<void(const BoxContent&)> onShow;
    std::function<void(const BoxContent&)> onAsk;

    void Show(const BoxContent& box) override
    {
        boxes.push_back(box);
        if (onShow)
            onShow(box);
    }
    Answer Ask(const BoxContent& question) override
    {
        questions.push_back(question);
        if (onAsk)
            onAsk(question);
        return answer;
    }
    std::vector<unsigned> Ids() const
    {
        std::vector<unsigned> ids;
        for (const auto& b : boxes)
            ids.push_back(b.id);
        return ids;
    }
};
