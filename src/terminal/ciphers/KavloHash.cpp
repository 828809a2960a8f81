#include "terminal/ciphers/KavloHash.h"

#include <algorithm>

void CKavloHash::ClearAnswer(Challenge, Answer answer) const
{
    std::fill(answer.begin(), answer.end(), 0);
}

void CKavloHash::DesAnswer1(Challenge challenge, Answer answer) const { m_des.Scramble1(challenge, answer); }
void CKavloHash::DesAnswer2(Challenge challenge, Answer answer) const { m_des.Scramble2(challenge, answer); }
void CKavloHash::Md5Answer(Challenge challenge, Answer answer) const { m_md5.KeyedHash(challenge, answer); }
void CKavloHash::Md5DesAnswer(Challenge challenge, Answer answer) const { m_des.Scramble2(challenge, answer); }
void CKavloHash::DesAnswer3(Challenge challenge, Answer answer) const { m_des.Scramble3(challenge, answer); }
void CKavloHash::DesAnswer4(Challenge challenge, Answer answer) const { m_des.Scramble4(challenge, answer); }
